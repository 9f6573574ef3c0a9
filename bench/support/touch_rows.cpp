/*
 * Adds each row's first byte and its last, at bytesPerLine - 1, to the caller's RowTouches and
 * counts the row.
 */
#include "support/touch_rows.h"

namespace psdbench {

int32_t FLT_CALL touchRow(FltHostValue, HostBitmap *bitmap, const uint8_t *row, int32_t, int32_t, int32_t,
                          FltHostValue userData) {
    auto &touches = *reinterpret_cast<RowTouches *>(userData);
    touches.sum += row[0] + row[bitmap->bytesPerLine - 1];
    ++touches.rows;
    return FLT_SUCCESS;
}

}  // namespace psdbench
