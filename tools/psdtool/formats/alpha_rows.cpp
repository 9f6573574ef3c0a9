#include "formats/alpha_rows.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace psdtool {

namespace {

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define PSDTOOL_ALPHA_SSSE3 1

bool hasShuffles() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}

// Sixteen pixels a step; returns how many pixels were done. Every RGB load or
// store stays inside the row: the last one starts at 3 * (x + 12) and moves
// 16 bytes, so two pixels of room are kept past the step.
__attribute__((target("ssse3"))) int32_t joinShuffled(const uint8_t *rgb, const uint8_t *alpha, uint8_t *rgba,
                                                      int32_t width) {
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
            const __m128i colour = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rgb + 3 * (x + 4 * part)));
            const __m128i pixels = _mm_or_si128(_mm_shuffle_epi8(colour, colours), _mm_shuffle_epi8(a, alphas[part]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(rgba + 4 * (x + 4 * part)), pixels);
        }
    }
    return x;
}

// Each store of 16 RGB bytes holds 12 of its four pixels; the next store
// overwrites the other 4, and the last one of a step lands in the room kept.
__attribute__((target("ssse3"))) int32_t splitShuffled(const uint8_t *rgba, uint8_t *rgb, uint8_t *alpha,
                                                       int32_t width) {
    const __m128i colours = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
    __m128i alphas[4];
    for (int part = 0; part < 4; ++part) {
        alignas(16) int8_t mask[16];
        for (int j = 0; j < 16; ++j) mask[j] = static_cast<int8_t>(j / 4 == part ? 4 * (j % 4) + 3 : -128);
        alphas[part] = _mm_load_si128(reinterpret_cast<const __m128i *>(mask));
    }
    int32_t x = 0;
    for (; x + 18 <= width; x += 16) {
        __m128i a = _mm_setzero_si128();
        for (int part = 0; part < 4; ++part) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rgba + 4 * (x + 4 * part)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(rgb + 3 * (x + 4 * part)), _mm_shuffle_epi8(pixels, colours));
            a = _mm_or_si128(a, _mm_shuffle_epi8(pixels, alphas[part]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(alpha + x), a);
    }
    return x;
}
#endif

}  // namespace

void joinAlpha(const uint8_t *__restrict rgb, const uint8_t *__restrict alpha, uint8_t *__restrict rgba,
               int32_t width) {
    int32_t x = 0;
#if defined(PSDTOOL_ALPHA_SSSE3)
    if (hasShuffles()) x = joinShuffled(rgb, alpha, rgba, width);
#endif
    for (; x < width; ++x) {
        rgba[4 * x] = rgb[3 * x];
        rgba[4 * x + 1] = rgb[3 * x + 1];
        rgba[4 * x + 2] = rgb[3 * x + 2];
        rgba[4 * x + 3] = alpha[x];
    }
}

void splitAlpha(const uint8_t *__restrict rgba, uint8_t *__restrict rgb, uint8_t *__restrict alpha, int32_t width) {
    int32_t x = 0;
#if defined(PSDTOOL_ALPHA_SSSE3)
    if (hasShuffles()) x = splitShuffled(rgba, rgb, alpha, width);
#endif
    for (; x < width; ++x) {
        std::memcpy(rgb + 3 * x, rgba + 4 * x, 3);
        alpha[x] = rgba[4 * x + 3];
    }
}

}  // namespace psdtool
