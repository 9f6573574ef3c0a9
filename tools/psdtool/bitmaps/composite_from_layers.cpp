/*
 * Flattens a stack of layers into one host bitmap. The canvas starts white, then blendLayer paints
 * the layers onto it in list order, each one mixing with what the earlier ones left there, so the
 * order of the list decides the result. Layers without pixel storage are skipped.
 */
#include "bitmaps/composite_from_layers.h"

#include <algorithm>
#include <cstring>

#include "report/tool_error.h"

namespace psdtool {

namespace {

// Red, green and blue of pixel x of a row of the layer bitmap.
void pixelColour(const HostBitmap &bitmap, const uint8_t *row, int32_t x, uint8_t rgb[3]) {
    switch (bitmap.bitsPerPixel) {
    case 24: std::memcpy(rgb, row + 3 * x, 3); return;
    case 32: std::memcpy(rgb, row + 4 * x, 3); return;
    default: {
        // Palette entries are 4 bytes stored blue, green, red, so index 5 reads red from byte 22
        // and blue from byte 20.
        const uint8_t *entry = bitmap.palette + 4 * row[x];
        rgb[0] = entry[2];
        rgb[1] = entry[1];
        rgb[2] = entry[0];
    }
    }
}

// Adding 127 rounds to nearest: 200 over 100 at weight 128 gives 38427 / 255 = 150. A weight above
// 255 would wrap the subtraction.
uint8_t mix(uint32_t top, uint32_t below, uint32_t weight) {
    return static_cast<uint8_t>((top * weight + below * (255 - weight) + 127) / 255);
}

void blendLayer(HostBitmap &canvas, bool colour, const BlendLayer &layer) {
    const HostBitmap &pixels = *layer.pixels;
    const int64_t x0 = std::max<int64_t>(0, layer.left), y0 = std::max<int64_t>(0, layer.top);
    // A 50-wide layer at left -10 on a 30-wide canvas covers x 0 to 29 and starts at its own
    // column 10; with no overlap the loop does not run. The 64-bit sum cannot overflow.
    const int64_t x1 = std::min<int64_t>(canvas.width, static_cast<int64_t>(layer.left) + pixels.width);
    const int64_t y1 = std::min<int64_t>(canvas.height, static_cast<int64_t>(layer.top) + pixels.height);
    const int samples = colour ? 3 : 1;
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t ly = y - layer.top;
        const uint8_t *in = pixels.pixels + ly * pixels.bytesPerLine;
        const uint8_t *alpha = layer.alpha ? layer.alpha->pixels + ly * layer.alpha->bytesPerLine : nullptr;
        uint8_t *out = canvas.pixels + y * canvas.bytesPerLine;
        for (int64_t x = x0; x < x1; ++x) {
            const auto lx = static_cast<int32_t>(x - layer.left);
            const uint32_t a = alpha ? alpha[lx] : 255;
            const uint32_t weight = (a * layer.opacity + 127) / 255;
            if (weight == 0) continue;
            uint8_t rgb[3];
            pixelColour(pixels, in, lx, rgb);
            uint8_t *target = out + x * samples;
            for (int s = 0; s < samples; ++s) target[s] = mix(rgb[s], target[s], weight);
        }
    }
}

}  // namespace

host::OwnedBitmap blendComposite(int32_t width, int32_t height, bool colour, const std::vector<BlendLayer> &layers) {
    host::OwnedBitmap canvas;
    if (canvas.create(width, height, colour ? 24 : 8) != HOST_OK || canvas->pixels == nullptr)
        throw ToolError("no room for a " + std::to_string(width) + " x " + std::to_string(height) + " composite");
    if (!colour) {
        canvas->colorCount = HOST_PALETTE_ENTRIES;
        hostBitmapGrayPalette(canvas.get());
    }
    // The fill must come before any blending, since mix reads the canvas.
    std::memset(canvas->pixels, 0xFF, static_cast<size_t>(canvas->bytesPerLine) * static_cast<size_t>(height));
    for (const BlendLayer &layer : layers)
        if (layer.pixels->pixels != nullptr) blendLayer(*canvas, colour, layer);
    return canvas;
}

}  // namespace psdtool
