#include "bitmaps/layer_image.h"

#include <cstring>
#include <vector>

#include "files/file_stream.h"
#include "formats/alpha_rows.h"
#include "formats/image_reader.h"
#include "report/tool_error.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace psdtool {

namespace {

void makeAlphaBitmap(LayerImage &layer, int32_t width, int32_t height, const std::string &displayName);

// A large bitmap is written once from the input and read three times by the
// save: huge pages spare tens of thousands of page faults and TLB misses.
// Only advice: without it the pages are simply small.
void preferHugePages([[maybe_unused]] uint8_t *pixels, [[maybe_unused]] size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const auto start = (reinterpret_cast<uintptr_t>(pixels) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(pixels) + bytes) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#endif
}

// Decodes into host storage at the image's own layout: 1 sample a pixel into
// 8 bits, 3 into 24. Pixels with alpha: rows that come in order go through
// one scratch row into the colour bitmap and the transparency bitmap; other
// images are stored whole, 4 samples into 32 bits (the host's red, green,
// blue, alpha) and 2 (grey, alpha) into 16-bit storage, taken apart afterwards.
class BitmapTarget : public PixelTarget {
public:
    BitmapTarget(LayerImage &layer, std::string displayName, Alpha alpha)
        : layer_(layer), displayName_(std::move(displayName)), keepsAlpha_(alpha != Alpha::Drop),
          mattesPalette_(alpha == Alpha::OnWhite) {}

    bool keepsAlpha() const override { return keepsAlpha_; }
    bool mattesPalette() const override { return mattesPalette_; }
    // The alpha has gone to its own bitmap already.
    bool split() const { return !scratch_.empty(); }

    void prepare(const Image &image) override {
        const bool alpha = image.channels == 2 || image.channels == 4;
        channels_ = image.channels;
        const int32_t depth = (alpha && image.rowsInOrder ? image.channels - 1 : image.channels) * 8;
        if (layer_.pixels.create(image.width, image.height, depth) != HOST_OK || layer_.pixels->pixels == nullptr)
            throw fileError(displayName_, "image too large for the host's memory (" + std::to_string(image.width) +
                                              " x " + std::to_string(image.height) + ")");
        preferHugePages(layer_.pixels->pixels,
                        static_cast<size_t>(layer_.pixels->bytesPerLine) * static_cast<size_t>(image.height));
        if (image.nature == ImageNature::Palette) {
            std::vector<uint8_t> entries;
            for (const Colour &c : image.palette) entries.insert(entries.end(), {c.blue, c.green, c.red, 0});
            layer_.pixels->colorCount = static_cast<int32_t>(image.palette.size());
            hostBitmapPutColors(layer_.pixels.get(), entries.data(), layer_.pixels->colorCount);
        } else if (depth == 8) {
            layer_.pixels->colorCount = HOST_PALETTE_ENTRIES;
            hostBitmapGrayPalette(layer_.pixels.get());
        }
        if (alpha && image.rowsInOrder) {
            makeAlphaBitmap(layer_, image.width, image.height, displayName_);
            scratch_.resize(image.rowBytes());
        }
    }

    uint8_t *row(int32_t y) override {
        if (!scratch_.empty()) return scratch_.data();
        return layer_.pixels->pixels + static_cast<size_t>(y) * static_cast<size_t>(layer_.pixels->bytesPerLine);
    }

    void rowDone(int32_t y) override {
        if (scratch_.empty()) return;
        const HostBitmap &pixels = *layer_.pixels;
        uint8_t *colour = pixels.pixels + static_cast<size_t>(y) * static_cast<size_t>(pixels.bytesPerLine);
        uint8_t *alpha = layer_.alpha->pixels + static_cast<size_t>(y) * static_cast<size_t>(layer_.alpha->bytesPerLine);
        const uint8_t *in = scratch_.data();
        if (channels_ == 4) {
            splitAlpha(in, colour, alpha, pixels.width);
        } else {
            for (int32_t x = 0; x < pixels.width; ++x, in += 2) {
                colour[x] = in[0];
                alpha[x] = in[1];
            }
        }
    }

private:
    LayerImage &layer_;
    std::string displayName_;
    bool keepsAlpha_;
    bool mattesPalette_;
    int32_t channels_ = 0;
    std::vector<uint8_t> scratch_;
};

void makeAlphaBitmap(LayerImage &layer, int32_t width, int32_t height, const std::string &displayName) {
    if (layer.alpha.create(width, height, 8) != HOST_OK || layer.alpha->pixels == nullptr)
        throw fileError(displayName, "image too large for the host's memory");
    layer.alpha->colorCount = HOST_PALETTE_ENTRIES;
    hostBitmapGrayPalette(layer.alpha.get());
}

// Grey and alpha pairs into an 8-bit grey bitmap and the transparency bitmap.
void splitGreyAlpha(LayerImage &layer, const std::string &displayName) {
    host::OwnedBitmap grey;
    if (grey.create(layer.width, layer.height, 8) != HOST_OK || grey->pixels == nullptr)
        throw fileError(displayName, "image too large for the host's memory");
    grey->colorCount = HOST_PALETTE_ENTRIES;
    hostBitmapGrayPalette(grey.get());
    makeAlphaBitmap(layer, layer.width, layer.height, displayName);
    const HostBitmap &pairs = *layer.pixels;
    for (int32_t y = 0; y < layer.height; ++y) {
        const uint8_t *in = pairs.pixels + static_cast<size_t>(y) * pairs.bytesPerLine;
        uint8_t *g = grey->pixels + static_cast<size_t>(y) * grey->bytesPerLine;
        uint8_t *a = layer.alpha->pixels + static_cast<size_t>(y) * layer.alpha->bytesPerLine;
        for (int32_t x = 0; x < layer.width; ++x) {
            g[x] = in[2 * x];
            a[x] = in[2 * x + 1];
        }
    }
    layer.pixels = std::move(grey);
}

// The fourth byte of each 32-bit pixel into the transparency bitmap; the
// pixels stay where they are (the save separates only their colours).
void copyRgbaAlpha(LayerImage &layer, const std::string &displayName) {
    makeAlphaBitmap(layer, layer.width, layer.height, displayName);
    const HostBitmap &rgba = *layer.pixels;
    for (int32_t y = 0; y < layer.height; ++y) {
        const uint8_t *in = rgba.pixels + static_cast<size_t>(y) * rgba.bytesPerLine;
        uint8_t *a = layer.alpha->pixels + static_cast<size_t>(y) * layer.alpha->bytesPerLine;
        for (int32_t x = 0; x < layer.width; ++x) a[x] = in[4 * x + 3];
    }
}

// The colours of every pixel put on white by its transparency (8-bit grey or
// palette-less levels, 24- or 32-bit colour).
void putOnWhite(HostBitmap &pixels, const HostBitmap &alpha) {
    const int samples = pixels.bitsPerPixel == 8 ? 1 : 3;
    const int step = pixels.bitsPerPixel / 8;
    for (int32_t y = 0; y < pixels.height; ++y) {
        uint8_t *p = pixels.pixels + static_cast<size_t>(y) * static_cast<size_t>(pixels.bytesPerLine);
        const uint8_t *a = alpha.pixels + static_cast<size_t>(y) * static_cast<size_t>(alpha.bytesPerLine);
        for (int32_t x = 0; x < pixels.width; ++x, p += step)
            for (int s = 0; s < samples; ++s) p[s] = onWhite(p[s], a[x]);
    }
}

bool opaque(const HostBitmap &alpha) {
    for (int32_t y = 0; y < alpha.height; ++y) {
        const uint8_t *a = alpha.pixels + static_cast<size_t>(y) * alpha.bytesPerLine;
        for (int32_t x = 0; x < alpha.width; ++x)
            if (a[x] != 255) return false;
    }
    return true;
}

}  // namespace

LayerImage readLayerImage(const std::string &name, Alpha alpha) {
    const std::string displayName = displayNameOf(name);
    LayerImage layer;
    BitmapTarget target(layer, displayName, alpha);
    const Image image = readImage(name, target);
    layer.nature = image.nature;
    layer.width = image.width;
    layer.height = image.height;
    layer.xDpi = image.xDpi;
    layer.yDpi = image.yDpi;
    layer.droppedAlpha = image.droppedAlpha;
    layer.reducedDepth = image.reducedDepth;
    if (image.channels == 2 && !target.split()) splitGreyAlpha(layer, displayName);
    if (image.channels == 4 && !target.split()) copyRgbaAlpha(layer, displayName);
    // Fully opaque alpha needs no channel of its own: the save writes 255s.
    if (layer.hasAlpha() && opaque(*layer.alpha)) layer.alpha.reset();
    if (alpha == Alpha::OnWhite) {
        if (layer.hasAlpha()) {
            putOnWhite(*layer.pixels, *layer.alpha);
            layer.alpha.reset();
            layer.droppedAlpha = true;
        }
        if (layer.pixels->bitsPerPixel == 32 && !convertDepth(*layer.pixels.get(), *layer.pixels.get(), 24))
            throw fileError(displayName, "image too large for the host's memory");
    }
    return layer;
}

bool convertDepth(HostBitmap &destination, HostBitmap &source, int32_t bitsPerPixel) {
    constexpr int32_t kIgnoredOption = 0;  // hostBitmapConvertDepth accepts an option and ignores it
    return hostBitmapConvertDepth(&destination, &source, bitsPerPixel, kIgnoredOption, 0, 0, 0, 0, 0) == HOST_OK;
}

LayerImage emptyLayerImage() {
    LayerImage layer;
    hostBitmapInit(layer.pixels.get(), 0, 0, 8);
    return layer;
}

}  // namespace psdtool
