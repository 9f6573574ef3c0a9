/*
 * Works out a row's position flags and passes the row to the host's callback.
 */
#include "load/deliver_load_row.h"

int32_t loadRowFlags(int32_t rowIndex, int32_t rowCount) {
    int32_t flags = LOAD_ROW_ALWAYS;
    if (rowIndex == 0) flags |= LOAD_ROW_FIRST;
    // Subtracting in 64 bits keeps even the smallest rowCount from overflowing. A one-row image
    // gets both flags on row 0.
    if (rowIndex == static_cast<int64_t>(rowCount) - 1) flags |= LOAD_ROW_LAST;
    return flags;
}

int32_t deliverLoadRow(const LoadRequest *request, const uint8_t *row, int32_t rowIndex, int32_t rowCount) {
    if (request->RowCallback == nullptr) return FLT_INVALID_PARAMETER;
    return request->RowCallback(request->HostContext, request->Bitmap, row, loadRowFlags(rowIndex, rowCount),
                                rowIndex, 1, request->UserData);
}
