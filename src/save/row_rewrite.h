// The in-place rewrites of one converted row before it is packed.
#pragma once

#include <cstdint>

// 1-bit rows whose palette entry 0 is not white: the file stores 1 for black.
inline void invertRow(uint8_t *row, uint32_t bytes) {
    for (uint32_t k = 0; k < bytes; ++k) row[k] = static_cast<uint8_t>(~row[k]);
}

// Moves byte `plane` of every pixel of `stride` bytes to the front: byte k
// takes byte plane + k * stride. Ascending k never overwrites a byte still to be read.
inline void gatherPlane(uint8_t *row, uint32_t plane, uint32_t stride, uint32_t pixels) {
    const uint8_t *from = row + plane;
    for (uint32_t k = 0; k < pixels; ++k, from += stride) row[k] = *from;
}
