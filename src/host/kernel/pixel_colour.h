// The colour of one pixel of any depth, as 0xRRGGBBAA: palette depths through
// their palette, 16-bit grey by its high byte, alpha 255 unless stored.
#pragma once

#include <cstdint>

#include "host/host_bitmap.h"
#include "pixel_access.h"

namespace host {

inline uint32_t colourAt(const HostBitmap &bitmap, const uint8_t *row, int32_t x) {
    uint32_t value = readPixel(row, x, bitmap.bitsPerPixel);
    switch (bitmap.bitsPerPixel) {
    case 16: {
        uint32_t grey = value >> 8;
        return grey << 24 | grey << 16 | grey << 8 | 0xFFu;
    }
    case 24: return value << 8 | 0xFFu;
    case 32: return value;
    default: {
        const uint8_t *entry = bitmap.palette + 4 * value;
        return uint32_t{entry[2]} << 24 | uint32_t{entry[1]} << 16 | uint32_t{entry[0]} << 8 | 0xFFu;
    }
    }
}

}  // namespace host
