// hostInvert: every colour sample v of b bits becomes (2^b - 1) - v. The
// alpha byte of 32-bit pixels and the row padding are left alone.
#include "host/host_imaging.h"
#include "host/host_ledger.h"
#include "kernel/bitmap_layout.h"
#include "kernel/pixel_access.h"

using namespace host;

HOST_API int32_t FLT_CALL hostInvert(HostBitmap *bitmap) {
    if (!hasPixels(bitmap)) return HOST_FAILED;
    if (hostFaultCount(HOST_FAULT_BITMAP) != 0) return HOST_FAILED;
    int32_t depth = bitmap->bitsPerPixel;
    // Bytes of pixel data in a row; packed depths invert whole pixels below.
    int64_t dataBytes = depth >= 8 ? int64_t{bitmap->width} * (depth / 8) : 0;
    for (int32_t y = 0; y < bitmap->height; ++y) {
        uint8_t *row = rowAt(*bitmap, y);
        if (depth == 32) {
            for (int64_t i = 0; i < dataBytes; ++i) {
                if (i % 4 != 3) row[i] = static_cast<uint8_t>(255 - row[i]);
            }
        } else if (depth >= 8) {
            for (int64_t i = 0; i < dataBytes; ++i) row[i] = static_cast<uint8_t>(255 - row[i]);
        } else {
            uint32_t top = (1u << depth) - 1;
            for (int32_t x = 0; x < bitmap->width; ++x) writePixel(row, x, depth, top - readPixel(row, x, depth));
        }
    }
    return HOST_OK;
}
