// Reads at absolute file positions that may lie beyond 32 bits.
#pragma once

#include <cstdint>

#include "filter/host_io.h"

// Seeks to position and reads exactly count bytes. A position a 32-bit seek
// cannot reach lies past any file the host can read, and a failed seek would
// read from the wrong place: both are a failed read.
inline int32_t readAt(int32_t file, uint64_t position, void *buffer, uint32_t count) {
    if (position > INT32_MAX) return FLT_READ_FAILED;
    if (hostFileSeek(file, static_cast<int32_t>(position), HOST_SEEK_SET) != static_cast<int32_t>(position))
        return FLT_READ_FAILED;
    return readExact(file, buffer, count);
}

// base + index * size, held at UINT64_MAX when it would not fit: such a
// position is out of reach either way.
inline uint64_t positionOf(uint64_t base, uint64_t index, uint64_t size) {
    if (index != 0 && size > (UINT64_MAX - base) / index) return UINT64_MAX;
    return base + index * size;
}
