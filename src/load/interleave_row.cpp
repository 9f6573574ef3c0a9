/*
 * Merges separate channel rows into packed pixels, using the widest step that fits. On
 * little-endian machines three or four channels go through interleaveWords, where SSE2 takes
 * blocks of sixteen pixels and word or byte loops finish the row from the pixel it stopped at.
 * Other cases place one channel at a time with placeStrided. All routes give the same bytes.
 */
#include "load/interleave_row.h"

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
__m128i load128(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
void store128(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// Four 4-byte pixels (three bytes and a zero each) packed into the low 12
// bytes; the top four are zero.
__m128i packThree(__m128i v) {
    // Each 64-bit half holds two pixels, as bytes 0 to 2 and 4 to 6. Shifting by one byte closes
    // the gap, leaving six bytes per half; moving the upper half down two bytes then joins them
    // into twelve.
    const __m128i low = _mm_set1_epi64x(0x0000000000FFFFFF);
    const __m128i high = _mm_set1_epi64x(0x0000FFFFFF000000);
    const __m128i pairs = _mm_or_si128(_mm_and_si128(v, low), _mm_and_si128(_mm_srli_epi64(v, 8), high));
    const __m128i lowHalf = _mm_set_epi32(0, 0, -1, -1);
    return _mm_or_si128(_mm_and_si128(pairs, lowHalf), _mm_srli_si128(_mm_andnot_si128(lowHalf, pairs), 2));
}

// Sixteen pixels a step. Three channels store 16 bytes every 12, so the last
// store of a step reaches 4 bytes past it: the loop stops two pixels early.
uint32_t interleaveVectors(const uint8_t *p0, const uint8_t *p1, const uint8_t *p2, const uint8_t *p3,
                           uint32_t pixels, uint8_t *row) {
    uint32_t x = 0;
    if (p3 != nullptr) {
        // Four channels fill exactly 64 bytes a step, so a full block of sixteen pixels is enough
        // and no store runs past it.
        for (; x + 16 <= pixels; x += 16) {
            const __m128i a = load128(p0 + x), b = load128(p1 + x), c = load128(p2 + x), d = load128(p3 + x);
            const __m128i abLow = _mm_unpacklo_epi8(a, b), abHigh = _mm_unpackhi_epi8(a, b);
            const __m128i cdLow = _mm_unpacklo_epi8(c, d), cdHigh = _mm_unpackhi_epi8(c, d);
            uint8_t *out = row + 4 * static_cast<size_t>(x);
            store128(out, _mm_unpacklo_epi16(abLow, cdLow));
            store128(out + 16, _mm_unpackhi_epi16(abLow, cdLow));
            store128(out + 32, _mm_unpacklo_epi16(abHigh, cdHigh));
            store128(out + 48, _mm_unpackhi_epi16(abHigh, cdHigh));
        }
        return x;
    }
    const __m128i zero = _mm_setzero_si128();
    // With 17 pixels the row may be only 51 bytes long, while the last store ends at byte 52; 18
    // pixels give 54.
    for (; x + 18 <= pixels; x += 16) {
        const __m128i a = load128(p0 + x), b = load128(p1 + x), c = load128(p2 + x);
        const __m128i abLow = _mm_unpacklo_epi8(a, b), abHigh = _mm_unpackhi_epi8(a, b);
        const __m128i cLow = _mm_unpacklo_epi8(c, zero), cHigh = _mm_unpackhi_epi8(c, zero);
        uint8_t *out = row + 3 * static_cast<size_t>(x);
        // The stores must go upwards: each one overwrites the four zero bytes the one before left
        // behind. Those of the last store are covered by the next step or by the caller's tail
        // loops.
        store128(out, packThree(_mm_unpacklo_epi16(abLow, cLow)));
        store128(out + 12, packThree(_mm_unpackhi_epi16(abLow, cLow)));
        store128(out + 24, packThree(_mm_unpacklo_epi16(abHigh, cHigh)));
        store128(out + 36, packThree(_mm_unpackhi_epi16(abHigh, cHigh)));
    }
    return x;
}
#endif

// Copying through memcpy allows any alignment; the channel rows and pixels need not start on a
// word boundary.
uint32_t load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void store32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// Whole words instead of single bytes (little-endian byte order): four
// channels make one word a pixel; three make three words of every four pixels.
void interleaveWords(const uint8_t *planes, uint32_t planeBytes, uint32_t channels, uint32_t pixels, uint8_t *row) {
    const uint8_t *p0 = planes;
    const uint8_t *p1 = planes + planeBytes;
    const uint8_t *p2 = planes + 2 * static_cast<size_t>(planeBytes);
    // A null fourth plane is how interleaveVectors knows there are three channels.
    const uint8_t *p3 = channels == 4 ? planes + 3 * static_cast<size_t>(planeBytes) : nullptr;
#if defined(__SSE2__)
    uint32_t x = interleaveVectors(p0, p1, p2, p3, pixels, row);
#else
    uint32_t x = 0;
#endif
    if (channels == 4) {
        // The fourth channel is widened to unsigned before its shift: as an int, a value of 128 or
        // more would be shifted into the sign bit.
        for (; x < pixels; ++x)
            store32(row + 4 * static_cast<size_t>(x),
                    p0[x] | (p1[x] << 8) | (p2[x] << 16) | (static_cast<uint32_t>(p3[x]) << 24));
        return;
    }
    for (; x + 4 <= pixels; x += 4) {
        const uint32_t a = load32(p0 + x), b = load32(p1 + x), c = load32(p2 + x);
        uint8_t *out = row + 3 * static_cast<size_t>(x);
        // In memory order the three words hold a0 b0 c0 a1, b1 c1 a2 b2 and c2 a3 b3 c3: exactly
        // twelve bytes, so nothing past the fourth pixel is touched.
        store32(out, (a & 0xFF) | ((b & 0xFF) << 8) | ((c & 0xFF) << 16) | ((a & 0xFF00) << 16));
        store32(out + 4, ((b >> 8) & 0xFF) | (c & 0xFF00) | (a & 0xFF0000) | ((b & 0xFF0000) << 8));
        store32(out + 8, ((c >> 16) & 0xFF) | ((a >> 16) & 0xFF00) | ((b >> 8) & 0xFF0000) | (c & 0xFF000000));
    }
    // At most three pixels are left here.
    for (; x < pixels; ++x) {
        uint8_t *out = row + 3 * static_cast<size_t>(x);
        out[0] = p0[x];
        out[1] = p1[x];
        out[2] = p2[x];
    }
}

}  // namespace

void interleaveRow(const uint8_t *planes, uint32_t planeBytes, uint32_t channels, uint32_t pixels, uint8_t *row) {
    // The word layouts put the first channel in the lowest byte, which comes first in memory only
    // on little-endian machines.
    if constexpr (std::endian::native == std::endian::little) {
        if (channels == 3 || channels == 4) {
            interleaveWords(planes, planeBytes, channels, pixels, row);
            return;
        }
    }
    // Channel c starts at byte c of the first pixel and advances by a whole pixel, leaving the
    // other channels' bytes alone.
    for (uint32_t c = 0; c < channels; ++c)
        placeStrided(planes + c * static_cast<size_t>(planeBytes), pixels, row + c, channels);
}

void placeStrided(const uint8_t *from, uint32_t count, uint8_t *destination, uint32_t stride) {
    if (count == 0) return;
    if (stride == 1) {
        std::memcpy(destination, from, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i, destination += stride) *destination = from[i];
}
