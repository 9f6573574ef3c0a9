#include "layer_rows.h"

#include <algorithm>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "host/host_kernel.h"
#include "tool_error.h"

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

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define PSDTOOL_ALPHA_SSSE3 1
// Sixteen RGB pixels and their alphas a step with byte shuffles, where the
// processor has them; returns how many pixels were done. Every load stays
// inside the row: the last one starts at 3 * (x + 12) and reads 16 bytes.
__attribute__((target("ssse3"))) int32_t interleaveRgbAlphaShuffled(const uint8_t *row, const uint8_t *alpha,
                                                                    uint8_t *out, int32_t width) {
    const __m128i colours = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    __m128i alphas[4];
    for (int part = 0; part < 4; ++part) {
        alignas(16) int8_t mask[16];
        for (int j = 0; j < 16; ++j) mask[j] = static_cast<int8_t>(j % 4 == 3 ? 4 * part + j / 4 : -128);
        alphas[part] = _mm_load_si128(reinterpret_cast<const __m128i *>(mask));
    }
    int32_t x = 0;
    for (; x + 18 <= width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(alpha + x));
        for (int part = 0; part < 4; ++part) {
            const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 3 * (x + 4 * part)));
            const __m128i pixels = _mm_or_si128(_mm_shuffle_epi8(rgb, colours), _mm_shuffle_epi8(a, alphas[part]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * (x + 4 * part)), pixels);
        }
    }
    return x;
}

bool hasShuffles() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}
#endif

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
    case 24: {
        int32_t x = 0;
#if defined(PSDTOOL_ALPHA_SSSE3)
        if (hasShuffles()) x = interleaveRgbAlphaShuffled(row, alpha, out, width);
#endif
        for (; x < width; ++x) {
            out[4 * x] = row[3 * x];
            out[4 * x + 1] = row[3 * x + 1];
            out[4 * x + 2] = row[3 * x + 2];
            out[4 * x + 3] = alpha[x];
        }
        break;
    }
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
