#include "rows/layer_rows.h"

#include <algorithm>
#include <utility>

#include "formats/alpha_rows.h"
#include "host/host_kernel.h"
#include "report/tool_error.h"

namespace psdtool {

RowKind layerRowKind(int32_t bitsPerPixel, const std::string &source) {
    switch (bitsPerPixel) {
    case 8:
    case 16: return RowKind::GrayAlpha;
    case 24:
    case 32: return RowKind::Rgba;
    default:
        throw fileError(source, "layer rows of " + std::to_string(bitsPerPixel) + " bits per pixel cannot be exported");
    }
}

namespace {

// Colour samples and alpha into grey+alpha or RGBA; the buffers never overlap,
// which lets the compiler keep whole vectors of pixels in flight.
void interleaveAlpha(const uint8_t *__restrict row, const uint8_t *__restrict alpha, uint8_t *__restrict out,
                     int32_t width, int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 8:
        for (int32_t x = 0; x < width; ++x) out[2 * x] = row[x], out[2 * x + 1] = alpha[x];
        break;
    case 16:  // the layer's samples carry 8 bits: the high byte holds them all
        for (int32_t x = 0; x < width; ++x) out[2 * x] = row[2 * x], out[2 * x + 1] = alpha[x];
        break;
    case 24: joinAlpha(row, alpha, out, width); break;
    default:  // 32: the fourth sample is not the layer's transparency
        for (int32_t x = 0; x < width; ++x) {
            out[4 * x] = row[4 * x];
            out[4 * x + 1] = row[4 * x + 1];
            out[4 * x + 2] = row[4 * x + 2];
            out[4 * x + 3] = alpha[x];
        }
        break;
    }
}

}  // namespace

LayerRows::LayerRows(RowFormat format, int32_t bitsPerPixel, const HostBitmap &transparency, std::string source)
    : format_(std::move(format)), bitsPerPixel_(bitsPerPixel), transparency_(transparency), source_(std::move(source)) {
    format_.kind = layerRowKind(bitsPerPixel, source_);
    format_.palette.clear();
    alpha_.assign(static_cast<size_t>(format_.width), 255);
    line_.resize(format_.rowBytes());
}

// The load leaves the record untouched for a layer without a transparency channel.
bool LayerRows::hasTransparency() const {
    return (transparency_.flags & HOST_BITMAP_ALLOCATED) != 0 && transparency_.pixels != nullptr;
}

const uint8_t *LayerRows::convert(const uint8_t *row, int32_t rowIndex) {
    const int32_t width = format_.width;
    if (hasTransparency()) {
        if (transparency_.bitsPerPixel != 8 || transparency_.width != width || transparency_.height != format_.height)
            throw fileError(source_, "the layer's transparency plane is " + std::to_string(transparency_.width) + " x " +
                                         std::to_string(transparency_.height) + " pixels, its colour " +
                                         std::to_string(width) + " x " + std::to_string(format_.height));
        if (hostBitmapGetRow(&transparency_, alpha_.data(), rowIndex, 0, width) != width)
            throw fileError(source_, "the layer's transparency row " + std::to_string(rowIndex) + " cannot be read");
    }
    interleaveAlpha(row, alpha_.data(), line_.data(), width, bitsPerPixel_);
    return line_.data();
}

}  // namespace psdtool
