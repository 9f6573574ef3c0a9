// fltLoad on arbitrary bytes, as a host would call it: at the depth and size
// the probe reports, for one chosen layer, and at a depth and size taken from
// the input (a host may ask for anything). Every delivered row is read to its
// last byte, and each load must give back all it took.
#include <algorithm>
#include <cstdint>

#include "host/host_kernel.h"
#include "support/fuzz_harness.h"
#include "support/reference_composite.h"
#include "support/reference_layer.h"
#include "support/row_sink.h"

using namespace psdfuzz;

namespace {

// Rows wider than this are not asked for: the host could not hold them either.
constexpr uint64_t maxBytesPerLine = 64ull << 20;
// One input's pixel work is bounded by row budgets: a load's host takes the
// rows that fit in loadRowBytes (one at least) and refuses the next, and a
// destination taken from the input has no more rows than fit in askedRowBytes,
// so a small file that claims a big image costs little, whatever its rows' shape.
constexpr int64_t loadRowBytes = 1 << 20;
constexpr int64_t askedRowBytes = 64 << 10;
// The bitmaps of one load (a layer's planes): smaller than the host's usual cap
// for the same reason. PSD_FUZZ_CAPS=off lifts it, for the sizes it hides.
constexpr uint64_t loadBlockCap = 256 << 10;
// A layer reference decodes every row of its layer; beyond this it is left to
// the other checks (a capped load could not hold the layer anyway).
constexpr int64_t referenceLayerBytes = 16 << 20;

struct Destination {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int64_t bytesPerLine = 0;
    bool knownLayerRows = false;
};

// What one row of dest costs: its host bytes, or the 8 bytes a pixel that
// decoding may touch, and never less than a little.
int64_t rowWork(const Destination &dest) {
    return std::max({dest.bytesPerLine, int64_t{dest.width} * 8, int64_t{64}});
}

// Rows of dest that fit in budget, one at least.
int32_t rowsWithin(const Destination &dest, int64_t budget) {
    return static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(1, budget / rowWork(dest))));
}

// Whether a layer of this destination is small enough for its reference.
bool layerWithinReach(const Destination &layer) {
    return layer.height <= 4096 && layer.bytesPerLine <= (1 << 16) &&
           int64_t{layer.height} * rowWork(layer) <= referenceLayerBytes;
}

// The rows of a composite load the host takes, and so what a reference need decode.
int32_t rowsTaken(const Destination &dest) { return std::min(dest.height, rowsWithin(dest, loadRowBytes)); }

Destination fromProbe(const ImageFileInfo &info) {
    return {info.Width, info.Height, info.BitsPerPixel,
            static_cast<int64_t>(paddedRowBytes(info.Width, info.BitsPerPixel))};
}

// What the load delivered against the independent decoder: every row the
// rules fix, the status, and the palette. The host refused rows from
// sink.rowLimit on; refCut: the reference decoded only the rows before it.
void compareWithReference(const ReferenceComposite &ref, int32_t status, const RowSink &sink,
                          const HostBitmap &bitmap, const char *what, bool mayRefuse, bool refCut) {
    // Buffers the host limits refuse are a sound outcome for any file; so is
    // refusing a destination that does not match the file.
    if ((status == FLT_NO_MEMORY || mayRefuse) && status != FLT_SUCCESS && sink.nextRow == 0) return;
    const int32_t fixedRows = ref.ambiguousAt >= 0 ? ref.ambiguousAt : static_cast<int32_t>(ref.rows.size());
    const int32_t limit = sink.rowLimit;
    // Where the rules reach past the host's limit, the load stops there: with the
    // refusal, or (the reference having stopped at the limit too) whatever the next row gives.
    const bool pastLimit = limit >= 0 && fixedRows > limit;
    const bool atCutLimit = limit >= 0 && refCut && fixedRows == limit && ref.ambiguousAt < 0 &&
                            ref.status == FLT_SUCCESS;
    if (pastLimit || atCutLimit) {
        if (sink.nextRow != limit) fail("%s: %d rows delivered, the host took %d", what, sink.nextRow, limit);
        if (pastLimit && status != rowRefused) fail("%s: status %d after the host refused row %d", what, status, limit);
        if (status == FLT_SUCCESS) fail("%s: success after the host refused row %d", what, limit);
    } else if (ref.ambiguousAt < 0) {
        if (status != ref.status) fail("%s: status %d, the rules give %d", what, status, ref.status);
        if (sink.nextRow != fixedRows) fail("%s: %d rows delivered, the rules give %d", what, sink.nextRow, fixedRows);
    } else if (sink.nextRow < fixedRows && status != FLT_READ_FAILED && status != FLT_INVALID_FORMAT) {
        fail("%s: stopped with %d after %d rows, %d were sound", what, status, sink.nextRow, fixedRows);
    }
    const int32_t compared = std::min(sink.nextRow, fixedRows);
    for (int32_t y = 0; y < compared; ++y) {
        const ReferenceRow &want = ref.rows[y];
        const std::vector<uint8_t> &got = sink.rows[y];
        for (size_t i = 0; i < want.bytes.size() && i < got.size(); ++i)
            if (want.fixed[i] && got[i] != want.bytes[i])
                fail("%s: row %d byte %zu is %02x, the rules give %02x", what, y, i, got[i], want.bytes[i]);
    }
    if (sink.nextRow == 0 && status != FLT_SUCCESS) return;  // the palette may not have been reached
    if (bitmap.colorCount != ref.colorCount) fail("%s: %d colours, the rules give %d", what, bitmap.colorCount, ref.colorCount);
    for (int i = 0; i < ref.colorCount; ++i) {
        const uint8_t *got = bitmap.palette + 4 * i;
        const uint8_t v = static_cast<uint8_t>(i);
        const uint8_t *want = ref.grayPalette ? nullptr : ref.palette.data() + 4 * i;
        bool same = want ? (got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
                         : (got[0] == v && got[1] == v && got[2] == v);
        if (!same) fail("%s: palette entry %d differs", what, i);
    }
}

// Loads the file into dest (and layer, when given); returns the status, or 0
// when the destination is beyond what a host would describe. With a reference,
// the rows are compared with it.
// The transparency channel a layer load left in the host's bitmap, against the
// reference.
void compareTransparency(const ReferenceLayer &ref, const HostBitmap &transparency, const char *what) {
    const bool held = (transparency.flags & HOST_BITMAP_ALLOCATED) != 0;
    switch (ref.transparencyKind) {
    case ReferenceLayer::Transparency::None:
        if (held) fail("%s: a transparency bitmap for a layer without channel -1", what);
        return;
    case ReferenceLayer::Transparency::Open: return;
    case ReferenceLayer::Transparency::Known: break;
    }
    if (!held) fail("%s: no transparency bitmap", what);
    const auto rows = static_cast<int32_t>(ref.transparency.size());
    if (transparency.height != rows || transparency.bitsPerPixel != 8 || transparency.orientation != 0 ||
        (rows > 0 && transparency.width != static_cast<int32_t>(ref.transparency[0].size())))
        fail("%s: transparency bitmap %dx%d at %d bits", what, transparency.width, transparency.height,
             transparency.bitsPerPixel);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t *row = transparency.pixels + static_cast<size_t>(y) * transparency.bytesPerLine;
        for (size_t x = 0; x < ref.transparency[y].size(); ++x)
            if (row[x] != ref.transparency[y][x])
                fail("%s: transparency %zu,%d is %02x, the rules give %02x", what, x, y, row[x], ref.transparency[y][x]);
    }
}

int32_t load(const ScratchFile &file, const Destination &dest, int32_t layerIndex, bool withLayer,
             const FaultPlan &fault, const char *what, const ReferenceComposite *reference = nullptr,
             bool mayRefuse = false, const ReferenceLayer *layerReference = nullptr) {
    // A layer's rows follow the layer's height, known only when the probe described it.
    const bool knownRows = !withLayer || dest.knownLayerRows;
    if (dest.bytesPerLine < 0 || static_cast<uint64_t>(dest.bytesPerLine) > maxBytesPerLine) return 0;
    LedgerCheck ledger;
    HostBitmap bitmap{};
    bitmap.width = dest.width;
    bitmap.height = dest.height;
    bitmap.bitsPerPixel = dest.bitsPerPixel;
    bitmap.bytesPerLine = static_cast<int32_t>(dest.bytesPerLine);
    HostBitmap transparency{};
    LayerInfo layer{};
    layer.size = FLT_LAYER_INFO_SIZE;
    layer.transparencyBitmap = &transparency;

    LoadRequest request{};
    request.FileName = file.path().c_str();
    request.Bitmap = &bitmap;
    request.LayerIndex = layerIndex;
    request.Layer = withLayer ? &layer : nullptr;
    RowSink sink;
    sink.expectedRows = knownRows ? dest.height : -1;
    sink.rowLimit = rowsWithin(dest, loadRowBytes);
    sink.keepRows = reference != nullptr;
    attachSink(request, sink);

    fault.arm();
    int32_t status = fltLoad(&request);
    fault.disarm();

    if (status == FLT_SUCCESS && !fault.enabled && !withLayer && dest.height >= 0 && sink.nextRow != dest.height)
        fail("%s: success after %d of %d rows", what, sink.nextRow, dest.height);
    if (bitmap.flags & HOST_BITMAP_ALLOCATED) fail("%s: the filter gave the host's bitmap storage", what);
    if (reference) compareWithReference(*reference, status, sink, bitmap, what, mayRefuse, !withLayer && sink.rowLimit < dest.height);
    if (layerReference && status == FLT_SUCCESS && layerReference->load.status == FLT_SUCCESS &&
        layerReference->load.ambiguousAt < 0)
        compareTransparency(*layerReference, transparency, what);
    // The transparency channel belongs to the host once delivered.
    hostBitmapFree(&transparency);
    ledger.check(what);
    return status;
}

bool loadableDepth(int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
    }
}

// Whether layer index at the asked depth and row length is small enough for
// its reference (or not a layer the probe describes: then it fails early).
bool askedLayerWithinReach(const HostFile &probes, int32_t index, const Destination &asked) {
    ImageFileInfo info{};
    LayerInfo described{};
    if (probes.probeLayer(index, info, described) != FLT_SUCCESS) return true;
    const auto own = static_cast<int64_t>(paddedRowBytes(info.Width, asked.bitsPerPixel));
    return layerWithinReach({info.Width, info.Height, asked.bitsPerPixel, std::max(own, asked.bytesPerLine)});
}

Destination fromInput(TrailerReader &trailer) {
    static constexpr int32_t depths[16] = {1, 4, 8, 16, 24, 32, 8, 24, 32, 16, 1, 8, 0, 2, 48, 64};
    Destination dest;
    dest.bitsPerPixel = depths[trailer.u8() & 15];
    dest.width = trailer.u16() & 0x3FFF;
    dest.height = trailer.u8();
    uint8_t lineChoice = trailer.u8();
    int64_t padded = static_cast<int64_t>(paddedRowBytes(dest.width, dest.bitsPerPixel));
    int64_t exact = (static_cast<int64_t>(dest.width) * (dest.bitsPerPixel > 0 ? dest.bitsPerPixel : 8) + 7) / 8;
    int64_t step = lineChoice >> 2;
    switch (lineChoice & 3) {
    case 0: dest.bytesPerLine = padded; break;
    case 1: dest.bytesPerLine = exact; break;
    case 2: dest.bytesPerLine = padded + 4 * step; break;
    default: dest.bytesPerLine = padded > step ? padded - step : 0; break;
    }
    dest.height = std::min(dest.height, rowsWithin(dest, askedRowBytes));
    return dest;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setFuzzLimits(loadBlockCap);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const ScratchFile file("load");
    file.write(data, size);
    TrailerReader trailer(data, size);
    const uint8_t layerChoice = trailer.u8();
    const FaultPlan fault = faultPlanFrom(trailer.u8(), trailer.u8());
    const FaultPlan none;

    // The host's own handle on the file, for every probe of this run.
    const HostFile probes(file.path());
    ImageFileInfo info{};
    LedgerCheck ledger;
    int32_t probed = probes.probe(info, nullptr);
    ledger.check("fltInfo");

    // What a host does: describe the bitmap from the probe and load.
    const bool composite = probed == FLT_SUCCESS && loadableDepth(info.BitsPerPixel);
    if (composite) {
        const Destination dest = fromProbe(info);
        // Rows are kept for the comparison only when they are small enough, and
        // only those the host takes.
        ReferenceComposite ref;
        if (dest.bytesPerLine <= (1 << 16))
            ref = referenceComposite(data, size, dest.width, rowsTaken(dest), dest.bitsPerPixel,
                                     static_cast<int32_t>(dest.bytesPerLine));
        load(file, dest, 0, false, none, "composite at the probed depth", ref.comparable ? &ref : nullptr);
    }

    // One layer, described by the probe of the same request.
    if (probed == FLT_SUCCESS && info.LayerCount > 0) {
        int32_t index = (layerChoice & 0x80) ? static_cast<int8_t>(layerChoice << 1) / 2
                                             : static_cast<int32_t>(layerChoice % info.LayerCount);
        ImageFileInfo layerInfo{};
        LayerInfo described{};
        if (probes.probeLayer(index, layerInfo, described) == FLT_SUCCESS && loadableDepth(layerInfo.BitsPerPixel)) {
            Destination dest = fromProbe(layerInfo);
            dest.knownLayerRows = true;
            // Rows are kept for the comparison only when they are few and small enough.
            ReferenceLayer ref;
            if (layerWithinReach(dest))
                ref = referenceLayer(data, size, index, dest.bitsPerPixel, static_cast<int32_t>(dest.bytesPerLine));
            const bool judged = ref.load.comparable;
            load(file, dest, index, true, none, "layer at the probed size", judged ? &ref.load : nullptr, false,
                 judged ? &ref : nullptr);
            if (fault.enabled) load(file, dest, index, true, fault, "layer with a host fault");
        }
    }

    // Whatever the input asks for, composite or layer.
    // A destination that does not match the file may be refused, but what is
    // delivered must follow the rules as far as they reach.
    const Destination asked = fromInput(trailer);
    const bool askedLayer = (layerChoice & 0x40) != 0;
    ReferenceComposite askedRef;
    ReferenceLayer askedLayerRef;
    if (probed == FLT_SUCCESS && !askedLayer && asked.bytesPerLine <= (1 << 16))
        askedRef = referenceComposite(data, size, asked.width, rowsTaken(asked), asked.bitsPerPixel,
                                      static_cast<int32_t>(asked.bytesPerLine));
    if (probed == FLT_SUCCESS && askedLayer && asked.bytesPerLine <= (1 << 16) &&
        askedLayerWithinReach(probes, layerChoice & 7, asked)) {
        askedLayerRef = referenceLayer(data, size, layerChoice & 7, asked.bitsPerPixel,
                                       static_cast<int32_t>(asked.bytesPerLine));
        askedRef = askedLayerRef.load;
    }
    const bool askedJudged = askedRef.comparable && loadableDepth(asked.bitsPerPixel);
    load(file, asked, layerChoice & 7, askedLayer, none, "composite or layer as the input asks",
         askedJudged ? &askedRef : nullptr, true, askedJudged && askedLayer ? &askedLayerRef : nullptr);

    if (fault.enabled && composite) load(file, fromProbe(info), 0, false, fault, "composite with a host fault");
    return 0;
}
