// Bitmap lists: the host's own container of bitmaps (layers to save). The list
// owns its items' storage; items handed out share it without owning it.
#include <cstddef>
#include <new>
#include <vector>

#include "bitmap_layout.h"
#include "bitmap_record.h"
#include "bitmap_storage.h"
#include "host/host_kernel.h"
#include "host/host_ledger.h"
#include "host/host_list.h"
#include "ledger_state.h"

struct HostBitmapListRecord {
    std::vector<HostBitmap> items;
};

using namespace host;

HOST_API HostBitmapList FLT_CALL hostListCreate(void) { return new (std::nothrow) HostBitmapListRecord; }

HOST_API int32_t FLT_CALL hostListAppend(HostBitmapList list, HostBitmap *bitmap) {
    if (list == nullptr || bitmap == nullptr || imageBytes(*bitmap) < 0) return HOST_FAILED;
    // Storage the record does not own (a list item) cannot be handed over.
    if (bitmap->pixels != nullptr && (!hasPixels(bitmap) || (bitmap->flags & HOST_BITMAP_ALLOCATED) == 0)) {
        return HOST_FAILED;
    }
    // Each record counts against the live cap, so a host asked for tens of
    // thousands of layers meets the cap before the machine's memory.
    if (!reserveBytes(sizeof(HostBitmap))) return HOST_FAILED;
    try {
        list->items.push_back(*bitmap);
    } catch (const std::bad_alloc &) {
        releaseBytes(sizeof(HostBitmap));
        return HOST_FAILED;
    }
    clearRecord(*bitmap);
    return HOST_OK;
}

HOST_API void FLT_CALL hostListDestroy(HostBitmapList list) {
    if (list == nullptr) return;
    for (HostBitmap &item : list->items) detachStorage(item);
    releaseBytes(list->items.size() * sizeof(HostBitmap));
    delete list;
}

HOST_API int32_t FLT_CALL hostListCount(HostBitmapList list, int32_t *count) {
    if (list == nullptr || count == nullptr) return HOST_FAILED;
    if (countOperation(HOST_FAULT_BITMAP) != Fault::none) return HOST_FAILED;
    *count = static_cast<int32_t>(list->items.size());
    return HOST_OK;
}

HOST_API int32_t FLT_CALL hostListGetItem(HostBitmapList list, int32_t index, HostBitmap *item) {
    if (item == nullptr) return HOST_FAILED;
    if (list == nullptr || index < 0 || static_cast<size_t>(index) >= list->items.size() ||
        countOperation(HOST_FAULT_BITMAP) != Fault::none) {
        clearRecord(*item);
        return HOST_FAILED;
    }
    *item = list->items[static_cast<size_t>(index)];
    item->flags &= ~HOST_BITMAP_ALLOCATED;
    item->lockCount = 0;
    return HOST_OK;
}
