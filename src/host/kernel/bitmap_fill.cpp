// hostBitmapFill: one pixel value worked out from the colour, then every row.
#include <cstring>

#include "bitmap_layout.h"
#include "bitmap_record.h"
#include "host/host_kernel.h"
#include "host/host_ledger.h"
#include "ledger_state.h"
#include "palette_match.h"
#include "pixel_access.h"

namespace {

using namespace host;

uint32_t pixelValueFor(const HostBitmap &bitmap, uint32_t colour) {
    uint32_t red = (colour >> 16) & 0xFFu, green = (colour >> 8) & 0xFFu, blue = colour & 0xFFu;
    switch (bitmap.bitsPerPixel) {
    case 24: return colour & 0xFFFFFFu;
    case 32: return (colour & 0xFFFFFFu) << 8 | 0xFFu;  // opaque
    case 16: return luminance(red, green, blue) * 257u;
    case 8:
        if (paletteIsGreyRamp(bitmap)) return luminance(red, green, blue);
        [[fallthrough]];
    default: return nearestEntry(bitmap.palette, usablePaletteEntries(bitmap), red, green, blue);
    }
}

}  // namespace

HOST_API int32_t FLT_CALL hostBitmapFill(HostBitmap *bitmap, uint32_t colour) {
    if (!hasPixels(bitmap)) return HOST_FAILED;
    if (countOperation(HOST_FAULT_BITMAP) != Fault::none) return HOST_FAILED;
    if (bitmap->height == 0 || bitmap->width == 0) return HOST_OK;
    uint32_t value = pixelValueFor(*bitmap, colour);
    // The first row is made in place and copied down: no row-sized block beside
    // the storage, which for a very wide bitmap could be more than the host holds.
    const size_t rowBytes = static_cast<size_t>(bitmap->bytesPerLine);
    uint8_t *first = rowAt(*bitmap, 0);
    std::memset(first, 0, rowBytes);
    for (int32_t x = 0; x < bitmap->width; ++x) writePixel(first, x, bitmap->bitsPerPixel, value);
    for (int32_t y = 1; y < bitmap->height; ++y) std::memcpy(rowAt(*bitmap, y), first, rowBytes);
    return HOST_OK;
}
