// One pixel of any depth as a number: a palette index (1, 4, 8), a 16-bit
// grey sample, 0xRRGGBB (24) or 0xRRGGBBAA (32).
#pragma once

#include <cstdint>

namespace host {

inline uint32_t readPixel(const uint8_t *row, int32_t x, int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    // Even x takes the high half of the byte, odd x the low half.
    case 4: return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
    case 8: return row[x];
    // High byte first, whatever the host's byte order: 0x12, 0x34 gives 0x1234.
    case 16: return static_cast<uint32_t>(row[2 * x]) << 8 | row[2 * x + 1];
    case 24: {
        // Widened before multiplying, because 3 * x leaves the int32_t range once x passes
        // 715827882.
        const uint8_t *p = row + 3 * static_cast<int64_t>(x);
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    default: {
        const uint8_t *p = row + 4 * static_cast<int64_t>(x);
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
    }
    }
}

// Stores value in the layout readPixel expects; bits above the pixel's depth are dropped.
inline void writePixel(uint8_t *row, int32_t x, int32_t bitsPerPixel, uint32_t value) {
    switch (bitsPerPixel) {
    case 1: {
        uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
        // Eight pixels share the byte, so only the masked bit changes: x = 10 has mask 0x20.
        row[x >> 3] = static_cast<uint8_t>((value & 1u) ? row[x >> 3] | mask : row[x >> 3] & ~mask);
        break;
    }
    case 4: {
        uint8_t &byte = row[x >> 1];
        // Keeps the neighbouring pixel's half: writing 5 at an even x turns 0xAB into 0x5B.
        byte = static_cast<uint8_t>((x & 1) ? (byte & 0xF0u) | (value & 0x0Fu) : (byte & 0x0Fu) | (value & 0x0Fu) << 4);
        break;
    }
    case 8: row[x] = static_cast<uint8_t>(value); break;
    case 16:
        row[2 * x] = static_cast<uint8_t>(value >> 8);
        row[2 * x + 1] = static_cast<uint8_t>(value);
        break;
    case 24: {
        uint8_t *p = row + 3 * static_cast<int64_t>(x);
        p[0] = static_cast<uint8_t>(value >> 16);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value);
        break;
    }
    default: {
        uint8_t *p = row + 4 * static_cast<int64_t>(x);
        p[0] = static_cast<uint8_t>(value >> 24);
        p[1] = static_cast<uint8_t>(value >> 16);
        p[2] = static_cast<uint8_t>(value >> 8);
        p[3] = static_cast<uint8_t>(value);
        break;
    }
    }
}

// Rec. 601 luma of 8-bit red, green, blue, rounded; exact for greys.
inline uint8_t luminance(uint32_t red, uint32_t green, uint32_t blue) {
    // The weights add up to 1000, so a grey v gives (1000 * v + 500) / 1000 = v and the result
    // never exceeds 255. Pure red 255 gives 76745 / 1000 = 76.
    return static_cast<uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

}  // namespace host
