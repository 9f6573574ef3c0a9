// hostBitmapCopy: the whole record, then storage of its own when the source
// has storage.
#include <cstring>

#include "bitmap_layout.h"
#include "bitmap_record.h"
#include "bitmap_storage.h"
#include "host/host_kernel.h"
#include "host/host_ledger.h"
#include "ledger_state.h"

using namespace host;

// A failure clears the destination, except when it is also the source, whose pixels would then be
// lost. Copying a record onto itself changes nothing but is still counted.
HOST_API int32_t FLT_CALL hostBitmapCopy(HostBitmap *destination, const HostBitmap *source) {
    if (destination == nullptr) return HOST_FAILED;
    if (source == nullptr || imageBytes(*source) < 0 || countOperation(HOST_FAULT_BITMAP) != Fault::none) {
        if (destination != source) clearRecord(*destination);
        return HOST_FAILED;
    }
    if (destination == source) return HOST_OK;
    HostBitmap copy = *source;
    // The record copy still points at the source's pixels and claims to own them. Both are dropped
    // before new storage is attached, so two records never own one block; a source without pixels
    // yields a description only.
    copy.pixels = nullptr;
    copy.flags &= ~HOST_BITMAP_ALLOCATED;
    copy.lockCount = 0;
    if (source->pixels != nullptr) {
        if (!hasPixels(source) || !attachStorage(copy, source->memoryKind)) {
            clearRecord(*destination);
            return HOST_FAILED;
        }
        std::memcpy(copy.pixels, source->pixels, static_cast<size_t>(imageBytes(*source)));
    }
    *destination = copy;
    return HOST_OK;
}
