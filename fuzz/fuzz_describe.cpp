// fltDescribeLayers on arbitrary bytes: every description must be whole (its
// name terminated, its channel table readable, its kinds in range, its index
// the next one), the walk must end with the status the probe gives when it
// reads every record, and once with a host fault it must give back all it took.
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <vector>

#include "host/host_kernel.h"
#include "support/fuzz_harness.h"
#include "support/row_sink.h"

using namespace psdfuzz;

namespace {

// State of one walk, handed to look through the user value. The seen count doubles as the index
// the next description must carry, so each walk needs a fresh Walk that starts at 0.
struct Walk {
    uint32_t seen = 0;
    uint32_t checksum = 0;  // of every byte handed out, so that each is read
    // The default is a count no real walk reaches, so look refuses only when a caller sets a
    // smaller value.
    uint32_t stopAt = UINT32_MAX;
    LayerLocation kept[4]{};  // the first layers' locations
};

// Checks one description and returns the walk's verdict: FLT_SUCCESS to go on, anything else to
// stop.
int32_t FLT_CALL look(const LayerDescription *layer, FltHostValue user) {
    auto &walk = *reinterpret_cast<Walk *>(user);
    if (layer->size != sizeof *layer) fail("description of %u bytes", layer->size);
    if (layer->index != static_cast<int32_t>(walk.seen)) fail("layer %d described as number %u", layer->index, walk.seen);
    // Reads the byte just past the name, so an empty name still needs a non-null pointer to a
    // terminator.
    if (layer->name == nullptr || layer->name[layer->nameLength] != '\0') fail("layer %d: name not terminated", layer->index);
    for (uint32_t i = 0; i < layer->nameLength; ++i) walk.checksum += static_cast<uint8_t>(layer->name[i]);
    // The count is zero exactly when the table is null, so the loop below never indexes a null
    // table.
    if ((layer->channelCount == 0) != (layer->channels == nullptr)) fail("layer %d: channel table and count", layer->index);
    for (uint32_t i = 0; i < layer->channelCount; ++i) walk.checksum += layer->channels[i].length;
    if (layer->sectionKind > FLT_SECTION_GROUP_END) fail("section kind %u", layer->sectionKind);
    if (layer->hidden != ((layer->flags & FLT_LAYER_FLAG_HIDDEN) ? 1 : 0)) fail("hidden and the flags byte differ");
    // OR-ing the fields gives nonzero if any one of them is, negative edges included.
    if (!layer->hasMask && (layer->maskTop | layer->maskLeft | layer->maskBottom | layer->maskRight | layer->maskDefaultColor))
        fail("a mask rectangle without a mask");
    if (walk.seen < 4)
        walk.kept[walk.seen] = LayerLocation{sizeof(LayerLocation), layer->index, layer->recordOffset, layer->channelDataOffset};
    // The refused layer is counted too: with stopAt 2, layers 0 and 1 are seen and the second call
    // returns 0x5A.
    return ++walk.seen == walk.stopAt ? 0x5A : FLT_SUCCESS;
}

int32_t describeFile(const ScratchFile &file, Walk &walk, const FaultPlan &fault = {}) {
    const int32_t handle = hostFileOpen(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    if (handle < 0) fail("host cannot open the scratch file");
    // The fault is armed only around the walk, so opening the scratch file and closing its handle
    // stay outside it.
    fault.arm();
    const int32_t status = fltDescribeLayers(handle, look, reinterpret_cast<FltHostValue>(&walk));
    fault.disarm();
    hostFileClose(handle);
    return status;
}

// What one load left behind, held in copies so that two loads can be compared after their host
// bitmaps are gone.
struct LayerLoad {
    int32_t status = 0;
    RowSink sink;
    LayerInfo info{};
    std::vector<uint8_t> transparency;
};

LayerLoad loadLayer(const ScratchFile &file, const ImageFileInfo &info, int32_t index,
                    const LayerLocation *location) {
    LayerLoad got;
    HostBitmap rows{};
    hostBitmapInit(&rows, info.Width, info.Height, info.BitsPerPixel);
    HostBitmap alpha{};
    got.info.size = FLT_LAYER_INFO_SIZE;
    got.info.transparencyBitmap = &alpha;
    got.sink.keepRows = true;
    LoadRequest request{};
    request.FileName = file.path().c_str();
    request.Bitmap = &rows;
    request.LayerIndex = index;
    request.Layer = &got.info;
    attachSink(request, got.sink);
    // Both entry points get the same request, so any difference in the results comes from the
    // location alone.
    got.status = location != nullptr ? fltLoadLayerAt(&request, location) : fltLoad(&request);
    // Copied out before the bitmap is freed. A load that allocated no bitmap leaves the vector
    // empty, so one load with the channel and one without it also compare as different.
    if (alpha.flags & HOST_BITMAP_ALLOCATED)
        got.transparency.assign(alpha.pixels, alpha.pixels + static_cast<size_t>(alpha.bytesPerLine) * alpha.height);
    hostBitmapFree(&alpha);
    // The pointer names a local of this function and would dangle in the returned copy.
    got.info.transparencyBitmap = nullptr;
    return got;
}

// The described layer loaded at its place is fltLoad's load of it.
void compareLocatedLoad(const ScratchFile &file, const LayerLocation &location) {
    LayerInfo chosen{};
    chosen.size = FLT_LAYER_INFO_SIZE;
    LoadRequest probe{};
    probe.LayerIndex = location.index;
    probe.Layer = &chosen;
    ImageFileInfo info{};
    // Small layers only: the point is the place, not the decoding.
    if (probeFile(file.path(), info, &probe) != FLT_SUCCESS || paddedRowBytes(info.Width, info.BitsPerPixel) *
                                                                     static_cast<uint64_t>(info.Height) > (1u << 20))
        return;
    const LayerLoad walked = loadLayer(file, info, location.index, nullptr);
    const LayerLoad located = loadLayer(file, info, location.index, &location);
    // Equal failures pass: a layer that both loads refuse with the same status is a match.
    if (located.status != walked.status) fail("layer %d: located load %d, fltLoad %d", location.index, located.status, walked.status);
    if (located.sink.rows != walked.sink.rows) fail("layer %d: located rows differ", location.index);
    // Compares only the fields laid out before the bitmap pointer; the channel's own bytes are
    // compared below.
    if (std::memcmp(&located.info, &walked.info, offsetof(LayerInfo, transparencyBitmap)) != 0)
        fail("layer %d: located LayerInfo differs", location.index);
    if (located.transparency != walked.transparency) fail("layer %d: located transparency differs", location.index);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setFuzzLimits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // One scratch file serves the whole process and is rewritten for each input.
    static const ScratchFile file("describe");
    file.write(data, size);
    const ScratchUse removeAtEnd(file);
    TrailerReader trailer(data, size);
    const uint8_t stop = trailer.u8();
    const FaultPlan fault = faultPlanFrom(trailer.u8(), trailer.u8());

    LedgerCheck ledger;
    Walk walk;
    const int32_t status = describeFile(file, walk);
    ledger.check("fltDescribeLayers");

    // The probe reads every record when asked for the last layer.
    ImageFileInfo info{};
    // This status stands when the file has no layers or the plain probe fails; otherwise the probe
    // of the last layer replaces it.
    int32_t probed = probeFile(file.path(), info, nullptr);
    if (probed == FLT_SUCCESS && info.LayerCount > 0) {
        LayerInfo layer{};
        layer.size = FLT_LAYER_INFO_SIZE;
        LoadRequest load{};
        load.Layer = &layer;
        load.LayerIndex = static_cast<int32_t>(info.LayerCount) - 1;
        // A separate result, so that info.LayerCount below still comes from the plain probe.
        ImageFileInfo layered{};
        probed = probeFile(file.path(), layered, &load);
    }
    ledger.check("fltInfo");
    if (status != probed) fail("describe status %d, probe status %d", status, probed);
    // Counts are compared only on success, since a walk that fails partway may have described
    // fewer layers.
    if (status == FLT_SUCCESS && walk.seen != info.LayerCount) fail("%u layers described of %u", walk.seen, info.LayerCount);

    // A callback's refusal ends the walk at once and is the result.
    if (status == FLT_SUCCESS && walk.seen > 0) {
        Walk stopped;
        // Gives 1 to walk.seen, so the stop always falls on a layer that exists: with 3 layers and
        // stop 7, 7 % 3 is 1 and stopAt is 2.
        stopped.stopAt = 1 + stop % walk.seen;
        const int32_t refused = describeFile(file, stopped);
        if (refused != 0x5A || stopped.seen != stopped.stopAt) fail("a refusing callback did not end the walk");
        ledger.check("fltDescribeLayers stopped by its callback");
    }

    // Does not ask for success: layers described before a walk failed have locations worth loading
    // too.
    if (walk.seen > 0) {
        // Picks among the filled entries of kept only: stop 7 gives entry 1 after 2 layers, and
        // entry 3 after 4 or more.
        compareLocatedLoad(file, walk.kept[stop % (walk.seen < 4 ? walk.seen : 4)]);
        ledger.check("fltLoadLayerAt");
    }

    if (fault.enabled) {
        Walk faulted;
        // The status is ignored because it depends on where the fault lands; look's checks and the
        // ledger still apply.
        describeFile(file, faulted, fault);
        ledger.check("fltDescribeLayers with a host fault");
    }
    return 0;
}
