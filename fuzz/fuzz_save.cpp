// fltSave with an image, depth, orientation, palette and resolution taken from
// the input, through a conversion host in memory. What was saved must come
// back: the written file is probed and loaded again and compared with the
// image, allowing for the inverted 1-bit rows and the grey and indexed palettes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host_kernel.h"
#include "host/host_list.h"
#include "support/conversion_host.h"
#include "support/fuzz_harness.h"
#include "support/row_sink.h"

using namespace psdfuzz;

namespace {

// The bytes after the fixed fields, expanded like PackBits so that short
// inputs can still make long runs: h < 128 copies h + 1 bytes, otherwise the
// next byte is repeated h - 126 times. The stream repeats when it runs out.
class PixelStream {
public:
    PixelStream(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t next() {
        if (size_ == 0) return 0;
        if (left_ == 0) {
            uint8_t h = take();
            repeat_ = h >= 128;
            left_ = repeat_ ? h - 126 : h + 1;
            if (repeat_) value_ = take();
        }
        --left_;
        return repeat_ ? value_ : take();
    }
    // The next bytes.size() bytes, as next() would give them one by one.
    void fill(std::vector<uint8_t> &bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            if (size_ == 0 || left_ == 0) {
                bytes[done++] = next();
                continue;
            }
            size_t n = std::min(bytes.size() - done, static_cast<size_t>(left_));
            if (!repeat_) n = std::min(n, size_ - at_);
            if (repeat_) {
                std::memset(bytes.data() + done, value_, n);
            } else {
                std::memcpy(bytes.data() + done, data_ + at_, n);
                at_ = at_ + n == size_ ? 0 : at_ + n;
            }
            left_ -= static_cast<int>(n);
            done += n;
        }
    }
private:
    uint8_t take() {
        uint8_t b = data_[at_];
        if (++at_ == size_) at_ = 0;
        return b;
    }
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
    int left_ = 0;
    bool repeat_ = false;
    uint8_t value_ = 0;
};

// Copied byte for byte from the front of the input, so the order of the fields is the input
// format. The byte array in layeredSaveWorks follows the same order and has to change with it.
// Being single bytes, width and height stay within 0 to 255.
struct Header {
    uint8_t depth, shape, width, height, xLow, xHigh, yLow, yHigh, faultChoice, faultNth, layerShape;
};

// The pixel bytes of one image: as many rows as fit (one at least), so that
// every row shape stays while no input makes a run pack, write and load back
// a large image (a whole 255 x 255 image adds nothing rows of it do not show).
constexpr size_t imageBytes = 2 << 10;

MemoryImage imageFrom(const Header &h, PixelStream &stream, int32_t bitsPerPixel) {
    MemoryImage image;
    image.width = h.width;
    image.bitsPerPixel = bitsPerPixel == 1 || bitsPerPixel == 8 ? bitsPerPixel : 24;
    const size_t rowBytes = image.rowBytes();
    image.height = rowBytes == 0 ? h.height : static_cast<int32_t>(std::min<size_t>(h.height, std::max<size_t>(1, imageBytes / rowBytes)));
    image.mainBitsPerPixel = (h.shape & 8) ? 24 : 8;
    image.orientation = (h.shape & 1) ? 2 : 0;
    image.xResolution = h.xLow | h.xHigh << 8 | ((h.shape & 0x40) ? 0x10000 : 0);
    image.yResolution = h.yLow | h.yHigh << 8;
    const int paletteKind = (h.shape >> 1) & 3;
    image.grayPalette = paletteKind == 0;
    for (int i = 0; i < 256; ++i) {
        uint8_t *entry = image.paletteBlock.data() + 8 + 4 * i;
        if (paletteKind == 0) {
            entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
        } else {
            entry[0] = stream.next();
            entry[1] = stream.next();
            entry[2] = stream.next();
        }
        entry[3] = 0;
    }
    // Kinds 2 and 3 decide the 1-bit inversion: entry 0 white or black.
    if (paletteKind == 2) std::memset(image.paletteBlock.data() + 8, 255, 3);
    if (paletteKind == 3) std::memset(image.paletteBlock.data() + 8, 0, 3);
    image.pixels.resize(image.rowBytes() * image.height);
    stream.fill(image.pixels);
    return image;
}

// Loads the saved file at the depth the probe reports (sink's onRow sees the rows).
void loadBack(const ScratchFile &file, const ImageFileInfo &info, HostBitmap &bitmap, RowSink &sink) {
    LedgerCheck ledger;
    bitmap.width = info.Width;
    bitmap.height = info.Height;
    bitmap.bitsPerPixel = info.BitsPerPixel;
    bitmap.bytesPerLine = static_cast<int32_t>(paddedRowBytes(info.Width, info.BitsPerPixel));
    LoadRequest request{};
    request.FileName = file.path().c_str();
    request.Bitmap = &bitmap;
    sink.expectedRows = info.Height;
    attachSink(request, sink);
    int32_t status = fltLoad(&request);
    ledger.check("fltLoad of the saved file");
    if (status != FLT_SUCCESS) fail("the saved file does not load: %d", status);
    if (sink.nextRow != info.Height) fail("the saved file delivered %d of %d rows", sink.nextRow, info.Height);
}

// The layers of a save: bitmaps in a host list, their LayerInfo records and
// transparency bitmaps, with copies of every plane to compare with.
struct SavedLayer {
    // The planes are kept top row first and without padding, whatever way the host bitmap is later
    // turned, so they can be compared directly with the rows a load delivers.
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;        // rows of width * (bits / 8) bytes
    std::vector<uint8_t> transparency;  // rows of width bytes; empty: opaque
};

class LayerSet {
public:
    // layerShape: count in bits 0-1, LayerInfo records with bit 2,
    // transparency bitmaps with bit 3, a LayerCount one too high with bit 4,
    // layer and transparency bitmaps stored turned (bottom up or transposed)
    // with bit 5: what they show, and so what must come back, stays the same.
    LayerSet(uint8_t layerShape, const MemoryImage &image, PixelStream &stream) {
        count_ = layerShape & 3;
        withInfos_ = (layerShape & 4) != 0;
        wrongCount_ = (layerShape & 0x10) != 0;
        if (count_ == 0) return;
        list_ = hostListCreate();
        if (!list_) fail("no bitmap list");
        const int32_t bits = image.bitsPerPixel == 24 ? 24 : 8;
        static const char *const keys[4] = {"norm", "mul ", "scrn", "diss"};
        infos_.resize(count_);
        transparencies_.resize(count_);
        for (int i = 0; i < count_; ++i) {
            SavedLayer layer;
            layer.width = withInfos_ ? stream.next() % 24 : image.width;
            layer.height = withInfos_ ? stream.next() % 24 : image.height;
            LayerInfo &info = infos_[i];
            info.size = FLT_LAYER_INFO_SIZE;
            info.left = static_cast<int8_t>(stream.next());
            info.top = static_cast<int8_t>(stream.next());
            info.opacity = stream.next();
            info.clipping = stream.next() & 1;
            std::memcpy(info.blendModeKey, keys[stream.next() & 3], 4);
            HostBitmap bitmap{};
            hostBitmapInit(&bitmap, layer.width, layer.height, bits);
            if (hostBitmapAllocate(&bitmap, 1) != HOST_OK && layer.width > 0 && layer.height > 0)
                fail("no storage for a %dx%d layer", layer.width, layer.height);
            if (bits == 8) hostBitmapGrayPalette(&bitmap);
            const size_t rowBytes = static_cast<size_t>(layer.width) * (bits / 8);
            layer.pixels.resize(rowBytes * layer.height);
            stream.fill(layer.pixels);
            for (int32_t r = 0; r < layer.height; ++r)
                hostBitmapPutRow(&bitmap, layer.pixels.data() + r * rowBytes, r, 0, static_cast<int32_t>(rowBytes));
            if ((layerShape & 8) && layer.width > 0 && layer.height > 0) {
                HostBitmap &alpha = transparencies_[i];
                hostBitmapInit(&alpha, layer.width, layer.height, 8);
                hostBitmapAllocate(&alpha, 1);
                hostBitmapGrayPalette(&alpha);
                layer.transparency.resize(static_cast<size_t>(layer.width) * layer.height);
                stream.fill(layer.transparency);
                for (int32_t r = 0; r < layer.height; ++r)
                    hostBitmapPutRow(&alpha, layer.transparency.data() + r * layer.width, r, 0, layer.width);
                info.transparencyBitmap = &alpha;
            }
            if ((layerShape & 0x20) && layer.width > 0 && layer.height > 0) {
                static constexpr int32_t turns[5] = {2, 4, 5, 7, 8};
                const int32_t turn = turns[stream.next() % 5];
                if (hostBitmapReorient(&bitmap, &bitmap, turn) != HOST_OK) fail("cannot turn a layer");
                if (info.transparencyBitmap && hostBitmapReorient(&transparencies_[i], &transparencies_[i], turn) != HOST_OK)
                    fail("cannot turn a transparency bitmap");
            }
            if (hostListAppend(list_, &bitmap) != HOST_OK) fail("cannot append a layer");
            layers_.push_back(std::move(layer));
        }
    }
    ~LayerSet() {
        hostListDestroy(list_);
        for (auto &alpha : transparencies_) hostBitmapFree(&alpha);
    }
    LayerSet(const LayerSet &) = delete;
    LayerSet &operator=(const LayerSet &) = delete;

    // The request borrows the list and the records, so this object must stay alive until fltSave
    // has returned.
    void attach(SaveRequest &request) {
        if (count_ == 0) return;
        request.LayerList = list_;
        request.LayerInfos = withInfos_ ? infos_.data() : nullptr;
        // With bit 4 set, two layers are announced as three, a mismatch the save is expected to
        // answer with FLT_INVALID_PARAMETER.
        request.LayerCount = count_ + (wrongCount_ ? 1 : 0);
    }
    int count() const { return count_; }
    // Bit 4 has no effect without layers, since attach() then leaves LayerCount untouched, so such
    // a save is not counted as one to be refused.
    bool wrongCount() const { return count_ > 0 && wrongCount_; }

    // Each layer probed and loaded back, compared with what was saved.
    void checkRoundTrip(const ScratchFile &file, const HostFile &savedFile, const MemoryImage &image) const {
        const bool loadable = image.bitsPerPixel == 24 || image.grayPalette;
        for (int i = 0; i < count_; ++i) {
            const SavedLayer &saved = layers_[i];
            LedgerCheck ledger;
            ImageFileInfo info{};
            LayerInfo described{};
            if (savedFile.probeLayer(i, info, described) != FLT_SUCCESS) fail("the layered file does not probe");
            const int32_t left = withInfos_ ? infos_[i].left : 0, top = withInfos_ ? infos_[i].top : 0;
            if (info.Width != saved.width || info.Height != saved.height || described.left != left ||
                described.top != top)
                fail("layer %d saved %dx%d at %d,%d, probed %dx%d at %d,%d", i, saved.width, saved.height, left, top,
                     info.Width, info.Height, described.left, described.top);

            HostBitmap bitmap{};
            bitmap.width = info.Width;
            bitmap.height = info.Height;
            bitmap.bitsPerPixel = info.BitsPerPixel;
            bitmap.bytesPerLine = static_cast<int32_t>(paddedRowBytes(info.Width, info.BitsPerPixel));
            HostBitmap alpha{};
            LayerInfo loaded{};
            loaded.size = FLT_LAYER_INFO_SIZE;
            loaded.transparencyBitmap = &alpha;
            LoadRequest request{};
            request.FileName = file.path().c_str();
            request.Bitmap = &bitmap;
            request.LayerIndex = i;
            request.Layer = &loaded;
            RowSink sink;
            sink.expectedRows = saved.height;
            // Layers of indexed documents are refused by the merge; any other
            // comes back row for row.
            if (loadable) sink.onRow = layerRowCheck(i, saved, image.bitsPerPixel == 24 ? 3 : 1);
            attachSink(request, sink);
            int32_t status = fltLoad(&request);
            const bool empty = saved.width == 0 || saved.height == 0;
            if (!loadable) {
                if (status == FLT_SUCCESS && !empty) fail("a layer of an indexed file loaded");
            } else if (status != FLT_SUCCESS) {
                fail("layer %d of %d does not load: %d", i, count_, status);
            } else if (!empty) {
                const LayerInfo *given = withInfos_ ? &infos_[i] : nullptr;
                uint8_t opacity = given ? given->opacity : 255, clipping = given ? given->clipping : 0;
                const char *key = given ? given->blendModeKey : "norm";
                if (loaded.opacity != opacity || loaded.clipping != clipping ||
                    std::memcmp(loaded.blendModeKey, key, 4) != 0 || loaded.left != left || loaded.top != top)
                    fail("layer %d description does not come back", i);
                if (sink.nextRow != saved.height) fail("layer %d: %d of %d rows", i, sink.nextRow, saved.height);
                // Without LayerInfo records there is no transparency bitmap to save: opaque.
                compareTransparency(i, saved, alpha, withInfos_);
            }
            hostBitmapFree(&alpha);
            ledger.check("loading a saved layer");
        }
    }

private:
    static decltype(RowSink::onRow) layerRowCheck(int i, const SavedLayer &saved, int bytesPerPixel) {
        const size_t rowBytes = static_cast<size_t>(saved.width) * bytesPerPixel;
        return [i, &saved, rowBytes](int32_t r, const uint8_t *row, size_t length) {
            if (length < rowBytes || std::memcmp(row, saved.pixels.data() + r * rowBytes, rowBytes) != 0)
                fail("layer %d row %d does not come back", i, r);
        };
    }
    static void compareTransparency(int i, const SavedLayer &saved, const HostBitmap &alpha, bool given) {
        std::vector<uint8_t> row(static_cast<size_t>(saved.width));
        for (int32_t r = 0; r < saved.height; ++r) {
            if (hostBitmapGetRow(&alpha, row.data(), r, 0, saved.width) != saved.width)
                fail("layer %d: transparency row %d missing", i, r);
            for (int32_t x = 0; x < saved.width; ++x) {
                uint8_t want = saved.transparency.empty() || !given ? 255 : saved.transparency[r * saved.width + x];
                if (row[x] != want) fail("layer %d: transparency at %d,%d saved %u, loaded %u", i, x, r, want, row[x]);
            }
        }
    }

    int count_ = 0;
    bool withInfos_ = false;
    bool wrongCount_ = false;
    HostBitmapList list_ = nullptr;
    std::vector<SavedLayer> layers_;
    std::vector<LayerInfo> infos_;
    // Elements are pointed to by infos_, so the vector must not be resized after the constructor.
    std::vector<HostBitmap> transparencies_;
};

void checkRoundTrip(const ScratchFile &file, const HostFile &savedFile, const MemoryImage &image,
                    const LayerSet &layers) {
    ImageFileInfo info{};
    LedgerCheck ledger;
    int32_t probed = savedFile.probe(info, nullptr);
    ledger.check("fltInfo of the saved file");
    if (probed != FLT_SUCCESS) fail("the saved file does not probe: %d", probed);
    if (info.Width != image.width || info.Height != image.height || info.BitsPerPixel != image.bitsPerPixel)
        fail("saved %dx%d at %d bits, probed %dx%d at %d", image.width, image.height, image.bitsPerPixel,
             info.Width, info.Height, info.BitsPerPixel);
    if (info.XResolution != (image.xResolution & 0xFFFF) || info.YResolution != (image.yResolution & 0xFFFF))
        fail("saved %d x %d dpi, probed %d x %d", image.xResolution, image.yResolution, info.XResolution,
             info.YResolution);
    if (info.LayerCount != static_cast<uint32_t>(layers.count()))
        fail("%d layers saved, %u probed", layers.count(), info.LayerCount);

    HostBitmap bitmap{};
    const bool inverted = image.bitsPerPixel == 1 && image.color(0)[0] != 255;
    const size_t n = image.rowBytes();
    RowSink sink;
    sink.onRow = [&](int32_t k, const uint8_t *loaded, size_t length) {
        const uint8_t *saved = image.row(image.orientation == 2 ? image.height - 1 - k : k);
        if (length < n) fail("row %d came back with %zu bytes of %zu", k, length, n);
        for (size_t i = 0; i < n; ++i) {
            uint8_t want = inverted ? static_cast<uint8_t>(~saved[i]) : saved[i];
            if (loaded[i] != want)
                fail("%d-bit %dx%d orientation %d: row %d byte %zu saved %02x, loaded %02x", image.bitsPerPixel,
                     image.width, image.height, image.orientation, k, i, want, loaded[i]);
        }
    };
    loadBack(file, info, bitmap, sink);
    // The palette a load sets: what 8-bit indexed saved, grey for grey files.
    if (image.bitsPerPixel == 8) {
        if (bitmap.colorCount != 256) fail("8-bit file loaded with %d colours", bitmap.colorCount);
        for (int i = 0; i < 256; ++i) {
            const uint8_t *got = bitmap.palette + 4 * i;
            auto want = image.color(i);
            if (got[2] != want[0] || got[1] != want[1] || got[0] != want[2])
                fail("palette entry %d saved %02x%02x%02x, loaded %02x%02x%02x", i, want[0], want[1], want[2],
                     got[2], got[1], got[0]);
        }
    }
}

}  // namespace

namespace {

// Whether the filter saves and loads layers at all: a plain layered save and a
// load of its first layer must succeed. Until they do, layered requests are
// fuzzed for crashes and leaks only, and the run says so.
bool layersRoundTrip = true;

// Returns false where the other checks would call fail(), so that a filter without working layers
// can still be fuzzed.
bool layeredSaveWorks(const ScratchFile &file) {
    // The first eleven bytes are the Header: an 8-bit grey image of 4 by 3 at 72 dpi, with
    // layerShape 0x05 for one layer with a record. The other nine are the stream, which yields 7 7
    // 7 1 2 3 4 5 6 over and over. After twelve pixel bytes the layer draws width 1 and height 2,
    // so it is not empty.
    const uint8_t bytes[] = {1, 0x00, 4, 3, 72, 0, 72, 0, 0, 0, 0x05, 0x81, 7, 0x05, 1, 2, 3, 4, 5, 6};
    Header h{};
    std::memcpy(&h, bytes, sizeof h);
    PixelStream stream(bytes + sizeof h, sizeof bytes - sizeof h);
    const MemoryImage image = imageFrom(h, stream, 8);
    LayerSet layers(h.layerShape, image, stream);
    int32_t saved;
    {
        ConversionHost host(image);
        SaveRequest request = host.request(file.path().c_str(), 8);
        layers.attach(request);
        saved = fltSave(&request);
    }
    if (saved != FLT_SUCCESS) return false;
    ImageFileInfo info{};
    LayerInfo described{};
    described.size = FLT_LAYER_INFO_SIZE;
    LoadRequest probe{};
    // LayerIndex stays zero, and a non-null Layer makes this a request for the first layer instead
    // of the composite.
    probe.Layer = &described;
    // A layer without pixels would make the row count below meaningless, so it counts as not
    // working.
    if (probeFile(file.path(), info, &probe) != FLT_SUCCESS || info.Width <= 0 || info.Height <= 0) return false;
    HostBitmap bitmap{}, alpha{};
    bitmap.width = info.Width;
    bitmap.height = info.Height;
    bitmap.bitsPerPixel = info.BitsPerPixel;
    bitmap.bytesPerLine = static_cast<int32_t>(paddedRowBytes(info.Width, info.BitsPerPixel));
    LayerInfo loaded{};
    loaded.size = FLT_LAYER_INFO_SIZE;
    loaded.transparencyBitmap = &alpha;
    LoadRequest request{};
    request.FileName = file.path().c_str();
    request.Bitmap = &bitmap;
    request.Layer = &loaded;
    RowSink sink;
    sink.expectedRows = info.Height;
    // keepRows is left unset because the number of rows is compared here, not their content.
    attachSink(request, sink);
    int32_t status = fltLoad(&request);
    hostBitmapFree(&alpha);
    return status == FLT_SUCCESS && sink.nextRow == info.Height;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setFuzzLimits();
    // A separate scratch file, local to the start-up check, which libFuzzer runs once before the
    // first input.
    const ScratchFile file("save-check");
    layersRoundTrip = layeredSaveWorks(file);
    if (!layersRoundTrip)
        std::fprintf(stderr, "fuzz_save: WARNING: a plain layered save does not round-trip; layered requests are "
                             "checked for crashes and leaks only\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const ScratchFile file("save");
    Header h{};
    const size_t fixed = size < sizeof h ? size : sizeof h;
    std::memcpy(&h, data, fixed);
    static constexpr int32_t depths[8] = {1, 8, 24, 1, 8, 24, 4, 32};
    const int32_t bitsPerPixel = depths[h.depth & 7];
    const FaultPlan fault = faultPlanFrom(h.faultChoice, h.faultNth);
    PixelStream stream(data + fixed, size - fixed);
    const MemoryImage image = imageFrom(h, stream, bitsPerPixel);
    LayerSet layers(h.layerShape, image, stream);

    // Refusals of the layer section writer, and failed saves, leave a partial
    // file: one more hostile input for the reader.
    const bool refused = layers.wrongCount() || (layers.count() > 0 && bitsPerPixel == 1);
    const bool unchecked = layers.count() > 0 && !layersRoundTrip;
    const bool partial = fault.enabled || refused || unchecked;
    // A save that must refuse, or may stop part way, is judged by whether it
    // made the file; any other truncates what the last run left.
    if (bitsPerPixel != image.bitsPerPixel || partial) file.remove();
    LedgerCheck ledger;
    int32_t status;
    uint32_t flags;
    {
        ConversionHost host(image);
        SaveRequest request = host.request(file.path().c_str(), bitsPerPixel);
        layers.attach(request);
        fault.arm();
        status = fltSave(&request);
        fault.disarm();
        flags = request.Flags;
        if (bitsPerPixel != image.bitsPerPixel) {
            if (status != FLT_UNSUPPORTED_BITS_PER_PIXEL || host.begins != 0 || file.exists())
                fail("a save at %d bits: status %d, %d conversions, file %s", bitsPerPixel, status, host.begins,
                     file.exists() ? "created" : "absent");
        }
    }
    ledger.check("fltSave");
    if (bitsPerPixel != image.bitsPerPixel) return 0;

    if (partial) {
        if (refused && !fault.enabled && !unchecked && status != FLT_INVALID_PARAMETER)
            fail("a save the layer writer must refuse returned %d", status);
        if (file.exists()) {
            ImageFileInfo info{};
            if (probeFile(file.path(), info, nullptr) == FLT_SUCCESS && info.Height >= 0 && info.Width >= 0) {
                HostBitmap bitmap{};
                RowSink sink;
                LoadRequest request{};
                bitmap.width = info.Width;
                bitmap.height = info.Height;
                bitmap.bitsPerPixel = info.BitsPerPixel;
                bitmap.bytesPerLine = static_cast<int32_t>(paddedRowBytes(info.Width, info.BitsPerPixel));
                request.FileName = file.path().c_str();
                request.Bitmap = &bitmap;
                sink.expectedRows = info.Height;
                attachSink(request, sink);
                fltLoad(&request);
            }
            ledger.check("reading back a partial save");
        }
        return 0;
    }
    if (status != FLT_SUCCESS)
        fail("saving %dx%d at %d bits with %d layers failed: %d", image.width, image.height, bitsPerPixel,
             layers.count(), status);
    const bool trueColor = image.mainBitsPerPixel == 24 && bitsPerPixel == 24;
    if (((flags & SAVE_FLAG_TRUE_COLOR) != 0) != trueColor) fail("true-colour flag %s", trueColor ? "missing" : "set");
    {
        // One handle serves every probe of the saved file.
        const HostFile savedFile(file.path());
        checkRoundTrip(file, savedFile, image, layers);
        layers.checkRoundTrip(file, savedFile, image);
    }
    ledger.check("the round trip");
    return 0;
}
