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

// As readAt, for reads that mostly follow one another: `cursor` is where the
// last read left the file (UINT64_MAX when unknown), and the seek is made only
// when the position lies elsewhere. Positions beyond 32 bits fail as in readAt.
inline int32_t readOnFrom(int32_t file, uint64_t position, uint64_t *cursor, void *buffer, uint32_t count) {
    const bool follows = position == *cursor && position <= INT32_MAX;
    const int32_t status = follows ? readExact(file, buffer, count) : readAt(file, position, buffer, count);
    *cursor = status == FLT_SUCCESS ? position + count : UINT64_MAX;
    return status;
}

// base + index * size, held at UINT64_MAX when it would not fit: such a
// position is out of reach either way.
inline uint64_t positionOf(uint64_t base, uint64_t index, uint64_t size) {
    if (index != 0 && size > (UINT64_MAX - base) / index) return UINT64_MAX;
    return base + index * size;
}
