// fltSave with an image, depth, orientation, palette and resolution taken from
// the input, through a conversion host in memory. What was saved must come
// back: the written file is probed and loaded again and compared with the
// image, allowing for the inverted 1-bit rows and the grey and indexed palettes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/host_kernel.h"
#include "support/conversion_host.h"
#include "support/fuzz_harness.h"
#include "support/row_sink.h"

using namespace psdfuzz;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setFuzzLimits();
    return 0;
}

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
private:
    uint8_t take() {
        uint8_t b = data_[at_];
        at_ = (at_ + 1) % size_;
        return b;
    }
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
    int left_ = 0;
    bool repeat_ = false;
    uint8_t value_ = 0;
};

struct Header {
    uint8_t depth, shape, width, height, xLow, xHigh, yLow, yHigh, faultChoice, faultNth;
};

MemoryImage imageFrom(const Header &h, PixelStream &stream, int32_t bitsPerPixel) {
    MemoryImage image;
    image.width = h.width;
    image.height = h.height;
    image.bitsPerPixel = bitsPerPixel == 1 || bitsPerPixel == 8 ? bitsPerPixel : 24;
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
    for (auto &b : image.pixels) b = stream.next();
    return image;
}

// Loads the saved file at the depth the probe reports, keeping the rows.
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
    sink.keepRows = true;
    attachSink(request, sink);
    int32_t status = fltLoad(&request);
    ledger.check("fltLoad of the saved file");
    if (status != FLT_SUCCESS) fail("the saved file does not load: %d", status);
    if (sink.nextRow != info.Height) fail("the saved file delivered %d of %d rows", sink.nextRow, info.Height);
}

void checkRoundTrip(const ScratchFile &file, const MemoryImage &image) {
    ImageFileInfo info{};
    LedgerCheck ledger;
    int32_t probed = probeFile(file.path(), info, nullptr);
    ledger.check("fltInfo of the saved file");
    if (probed != FLT_SUCCESS) fail("the saved file does not probe: %d", probed);
    if (info.Width != image.width || info.Height != image.height || info.BitsPerPixel != image.bitsPerPixel)
        fail("saved %dx%d at %d bits, probed %dx%d at %d", image.width, image.height, image.bitsPerPixel,
             info.Width, info.Height, info.BitsPerPixel);
    if (info.XResolution != (image.xResolution & 0xFFFF) || info.YResolution != (image.yResolution & 0xFFFF))
        fail("saved %d x %d dpi, probed %d x %d", image.xResolution, image.yResolution, info.XResolution,
             info.YResolution);
    if (info.LayerCount != 0) fail("a flat save probes with %u layers", info.LayerCount);

    HostBitmap bitmap{};
    RowSink sink;
    loadBack(file, info, bitmap, sink);

    const bool inverted = image.bitsPerPixel == 1 && image.color(0)[0] != 255;
    const size_t n = image.rowBytes();
    for (int32_t k = 0; k < image.height; ++k) {
        const uint8_t *saved = image.row(image.orientation == 2 ? image.height - 1 - k : k);
        const std::vector<uint8_t> &loaded = sink.rows[k];
        if (loaded.size() < n) fail("row %d came back with %zu bytes of %zu", k, loaded.size(), n);
        for (size_t i = 0; i < n; ++i) {
            uint8_t want = inverted ? static_cast<uint8_t>(~saved[i]) : saved[i];
            if (loaded[i] != want)
                fail("%d-bit %dx%d orientation %d: row %d byte %zu saved %02x, loaded %02x", image.bitsPerPixel,
                     image.width, image.height, image.orientation, k, i, want, loaded[i]);
        }
    }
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const ScratchFile file("save");
    Header h{};
    std::memcpy(&h, data, size < sizeof h ? size : sizeof h);
    static constexpr int32_t depths[8] = {1, 8, 24, 1, 8, 24, 4, 32};
    const int32_t bitsPerPixel = depths[h.depth & 7];
    const FaultPlan fault = faultPlanFrom(h.faultChoice, h.faultNth);
    PixelStream stream(data + (size < sizeof h ? size : sizeof h), size < sizeof h ? 0 : size - sizeof h);
    const MemoryImage image = imageFrom(h, stream, bitsPerPixel);

    file.remove();
    LedgerCheck ledger;
    int32_t status;
    uint32_t flags;
    {
        ConversionHost host(image);
        SaveRequest request = host.request(file.path().c_str(), bitsPerPixel);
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

    if (fault.enabled) {
        // A failed save leaves a partial file: one more hostile input.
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
    if (status != FLT_SUCCESS) fail("saving %dx%d at %d bits failed: %d", image.width, image.height, bitsPerPixel, status);
    const bool trueColor = image.mainBitsPerPixel == 24 && bitsPerPixel == 24;
    if (((flags & SAVE_FLAG_TRUE_COLOR) != 0) != trueColor) fail("true-colour flag %s", trueColor ? "missing" : "set");
    checkRoundTrip(file, image);
    ledger.check("the round trip");
    return 0;
}
