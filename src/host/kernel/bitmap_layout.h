// Row layout and record checks shared by every bitmap operation (kernel and
// imaging): a record's size fields are only trusted once they agree with each
// other and with the storage they point at.
#pragma once

#include <cstdint>

#include "block_header.h"
#include "host/host_bitmap.h"

namespace host {

inline bool isDepth(int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
    }
}

// Bytes of one row, padded to 4; -1 when the depth is unknown, the width
// negative, or the result does not fit a signed 32-bit field.
inline int64_t rowBytes(int32_t width, int32_t bitsPerPixel) {
    if (width < 0 || !isDepth(bitsPerPixel)) return -1;
    int64_t bytes = (static_cast<int64_t>(width) * bitsPerPixel + 31) / 32 * 4;
    return bytes <= INT32_MAX ? bytes : -1;
}

// Bytes of a bitmap's rows together; -1 for a description that is not sound.
inline int64_t imageBytes(const HostBitmap &bitmap) {
    if (bitmap.height < 0) return -1;
    int64_t line = rowBytes(bitmap.width, bitmap.bitsPerPixel);
    if (line < 0 || line != bitmap.bytesPerLine) return -1;
    return line * bitmap.height;  // both below 2^31: cannot overflow
}

// True when the record describes itself soundly and points at storage large
// enough for all its rows.
inline bool hasPixels(const HostBitmap *bitmap) {
    if (bitmap == nullptr) return false;
    int64_t bytes = imageBytes(*bitmap);
    const BlockHeader *header = storageHeader(bitmap->pixels);
    return bytes >= 0 && header != nullptr && static_cast<uint64_t>(bytes) <= header->size;
}

inline uint8_t *rowAt(const HostBitmap &bitmap, int32_t row) {
    return bitmap.pixels + static_cast<int64_t>(row) * bitmap.bytesPerLine;
}

}  // namespace host
