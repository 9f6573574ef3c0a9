/*
 * Turns separate planes into an allocated host bitmap by interleaving them and copying the result
 * in row by row.
 */
#include "support/plane_bitmap.h"

namespace psdbench {

HostBitmap bitmapOf(const std::vector<Bytes> &planes, uint32_t width, uint32_t height) {
    HostBitmap bitmap{};
    // Three planes mean 24 bits; any other number is treated as 8-bit grey.
    const int32_t depth = planes.size() == 3 ? 24 : 8;
    hostBitmapInit(&bitmap, static_cast<int32_t>(width), static_cast<int32_t>(height), depth);
    hostBitmapAllocate(&bitmap, 1);
    if (depth == 8) hostBitmapGrayPalette(&bitmap);
    const Bytes rows = interleave(planes, static_cast<size_t>(width) * height);
    const size_t rowBytes = static_cast<size_t>(width) * planes.size();
    for (uint32_t y = 0; y < height; ++y)
        hostBitmapPutRow(&bitmap, rows.data() + y * rowBytes, static_cast<int32_t>(y), 0, static_cast<int32_t>(rowBytes));
    return bitmap;
}

}  // namespace psdbench
