#include "load/interleave_row.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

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
    uint32_t x = 0;
    if (channels == 4) {
        const uint8_t *p3 = planes + 3 * static_cast<size_t>(planeBytes);
        for (; x < pixels; ++x)
            store32(row + 4 * static_cast<size_t>(x),
                    p0[x] | (p1[x] << 8) | (p2[x] << 16) | (static_cast<uint32_t>(p3[x]) << 24));
        return;
    }
    for (; x + 4 <= pixels; x += 4) {
        const uint32_t a = load32(p0 + x), b = load32(p1 + x), c = load32(p2 + x);
        uint8_t *out = row + 3 * static_cast<size_t>(x);
        store32(out, (a & 0xFF) | ((b & 0xFF) << 8) | ((c & 0xFF) << 16) | ((a & 0xFF00) << 16));
        store32(out + 4, ((b >> 8) & 0xFF) | (c & 0xFF00) | (a & 0xFF0000) | ((b & 0xFF0000) << 8));
        store32(out + 8, ((c >> 16) & 0xFF) | ((a >> 16) & 0xFF00) | ((b >> 8) & 0xFF0000) | (c & 0xFF000000));
    }
    for (; x < pixels; ++x) {
        uint8_t *out = row + 3 * static_cast<size_t>(x);
        out[0] = p0[x];
        out[1] = p1[x];
        out[2] = p2[x];
    }
}

}  // namespace

void interleaveRow(const uint8_t *planes, uint32_t planeBytes, uint32_t channels, uint32_t pixels, uint8_t *row) {
    if constexpr (std::endian::native == std::endian::little) {
        if (channels == 3 || channels == 4) {
            interleaveWords(planes, planeBytes, channels, pixels, row);
            return;
        }
    }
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
