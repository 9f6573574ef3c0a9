// Row access, clipped to the stored row: never a byte outside the storage or
// outside the caller's count.
#include <cstring>

#include "bitmap_layout.h"
#include "host/host_kernel.h"
#include "host/host_ledger.h"
#include "ledger_state.h"

namespace {

using namespace host;

// Bytes of row `row` available from `column` for a request of `count`; 0 when
// the request lies outside the bitmap, -1 for an unusable record.
int32_t clippedCount(const HostBitmap *bitmap, const void *buffer, int32_t row, int32_t column, int32_t count) {
    if (!hasPixels(bitmap) || buffer == nullptr) return -1;
    if (row < 0 || row >= bitmap->height || column < 0 || column >= bitmap->bytesPerLine || count <= 0) return 0;
    int32_t room = bitmap->bytesPerLine - column;
    return count < room ? count : room;
}

// The counted part: a short fault halves the transfer, a failing one refuses it.
int32_t applyFault(int32_t bytes) {
    switch (countOperation(HOST_FAULT_BITMAP)) {
    case Fault::fail: return HOST_FAILED;
    case Fault::fallShort: return bytes / 2;
    case Fault::none: break;
    }
    return bytes;
}

int32_t copyOut(const HostBitmap *bitmap, void *buffer, int32_t row, int32_t column, int32_t count) {
    int32_t bytes = clippedCount(bitmap, buffer, row, column, count);
    if (bytes < 0) return HOST_FAILED;
    bytes = applyFault(bytes);
    if (bytes > 0) std::memcpy(buffer, rowAt(*bitmap, row) + column, static_cast<size_t>(bytes));
    return bytes;
}

}  // namespace

HOST_API int32_t FLT_CALL hostBitmapGetRow(const HostBitmap *bitmap, void *buffer, int32_t row, int32_t column,
                                           int32_t count) {
    return copyOut(bitmap, buffer, row, column, count);
}

HOST_API int32_t FLT_CALL hostBitmapGetRowData(const HostBitmap *bitmap, void *buffer, int32_t row, int32_t count) {
    return copyOut(bitmap, buffer, row, 0, count);
}

HOST_API int32_t FLT_CALL hostBitmapPutRow(HostBitmap *bitmap, const void *buffer, int32_t row, int32_t column,
                                           int32_t count) {
    int32_t bytes = clippedCount(bitmap, buffer, row, column, count);
    if (bytes < 0) return HOST_FAILED;
    bytes = applyFault(bytes);
    if (bytes > 0) std::memcpy(rowAt(*bitmap, row) + column, buffer, static_cast<size_t>(bytes));
    return bytes;
}
