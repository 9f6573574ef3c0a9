// The in-place rewrites of one converted row before it is packed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// 1-bit rows whose palette entry 0 is not white: the file stores 1 for black.
inline void invertRow(uint8_t *row, uint32_t bytes) {
    for (uint32_t k = 0; k < bytes; ++k) row[k] = static_cast<uint8_t>(~row[k]);
}

// The fast gathers below read a whole block of pixels before writing its
// plane bytes, which lie at or before the block, so the rewrite stays in place.

#if defined(__SSE2__)
// Byte PLANE of 32 pixels of three bytes: four rounds of byte interleaving
// of registers m and m + 3 leave the even pixels of each plane in registers
// 0 to 2 and the odd ones in 3 to 5; a fifth puts them in order.
template <uint32_t PLANE>
inline uint32_t gatherRgbVectors(uint8_t *row, uint32_t pixels, uint32_t k) {
    for (; k + 32 <= pixels; k += 32) {
        const uint8_t *from = row + 3 * static_cast<size_t>(k);
        __m128i r[6];
        for (int i = 0; i < 6; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 16 * i));
        for (int round = 0; round < 4; ++round) {
            __m128i next[6];
            for (int m = 0; m < 3; ++m) {
                next[2 * m] = _mm_unpacklo_epi8(r[m], r[m + 3]);
                next[2 * m + 1] = _mm_unpackhi_epi8(r[m], r[m + 3]);
            }
            for (int i = 0; i < 6; ++i) r[i] = next[i];
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + k), _mm_unpacklo_epi8(r[PLANE], r[PLANE + 3]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + k + 16), _mm_unpackhi_epi8(r[PLANE], r[PLANE + 3]));
    }
    return k;
}
#endif

// Byte PLANE of eight pixels of three bytes from three little-endian words.
template <uint32_t PLANE>
inline uint32_t gatherRgbWords(uint8_t *row, uint32_t pixels, uint32_t k) {
    for (; k + 8 <= pixels; k += 8) {
        const uint8_t *from = row + 3 * static_cast<size_t>(k);
        uint64_t words[3];
        std::memcpy(&words[0], from, 8);
        std::memcpy(&words[1], from + 8, 8);
        std::memcpy(&words[2], from + 16, 8);
        uint64_t out = 0;
        for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t at = 3 * j + PLANE;
            out |= (words[at / 8] >> (8 * (at % 8)) & 0xff) << (8 * j);
        }
        std::memcpy(row + k, &out, sizeof out);
    }
    return k;
}

template <uint32_t PLANE>
inline uint32_t gatherRgb(uint8_t *row, uint32_t pixels) {
    uint32_t k = 0;
#if defined(__SSE2__)
    k = gatherRgbVectors<PLANE>(row, pixels, k);
#endif
    if constexpr (std::endian::native == std::endian::little) k = gatherRgbWords<PLANE>(row, pixels, k);
    return k;
}

// Moves byte `plane` of every pixel of `stride` bytes to the front: byte k
// takes byte plane + k * stride. Ascending k never overwrites a byte still to be read.
inline void gatherPlane(uint8_t *row, uint32_t plane, uint32_t stride, uint32_t pixels) {
    uint32_t k = 0;
    if (stride == 3 && plane == 0) k = gatherRgb<0>(row, pixels);
    if (stride == 3 && plane == 1) k = gatherRgb<1>(row, pixels);
    if (stride == 3 && plane == 2) k = gatherRgb<2>(row, pixels);
    const uint8_t *from = row + plane + static_cast<size_t>(k) * stride;
    for (; k < pixels; ++k, from += stride) row[k] = *from;
}
