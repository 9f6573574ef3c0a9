// Bitmap records: description, storage, locks and palettes.
#include <cstring>

#include "bitmap_layout.h"
#include "bitmap_record.h"
#include "bitmap_storage.h"
#include "host/host_kernel.h"
#include "host/host_ledger.h"
#include "ledger_state.h"

namespace host {

// Leaves null pixels and no ownership flag, so a later detachStorage has nothing to release. It
// frees nothing itself: storage the record owns must be detached or handed on first.
void clearRecord(HostBitmap &bitmap) { std::memset(&bitmap, 0, sizeof bitmap); }

// Writes the palette bytes only; colorCount stays as it is, and describeBitmap sets it separately.
void setGreyRamp(HostBitmap &bitmap) {
    for (int i = 0; i < HOST_PALETTE_ENTRIES; ++i) {
        uint8_t *entry = bitmap.palette + 4 * i;
        entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
        entry[3] = 0;
    }
}

// The fourth byte of an entry is ignored, and one differing entry among the 256 is enough for
// false.
bool paletteIsGreyRamp(const HostBitmap &bitmap) {
    for (int i = 0; i < HOST_PALETTE_ENTRIES; ++i) {
        const uint8_t *entry = bitmap.palette + 4 * i;
        if (entry[0] != i || entry[1] != i || entry[2] != i) return false;
    }
    return true;
}

// Clears first, so a record that owns storage must give it up before this call. Zero width or
// height is accepted. Rows are padded to 4 bytes: 10 pixels at 24 bits need 30 bytes and get 32.
bool describeBitmap(HostBitmap &bitmap, int32_t width, int32_t height, int32_t bitsPerPixel) {
    clearRecord(bitmap);
    int64_t line = rowBytes(width, bitsPerPixel);
    if (line < 0 || height < 0) return false;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = bitsPerPixel;
    bitmap.bytesPerLine = static_cast<int32_t>(line);
    // A fresh 72 dpi bitmap: the customary screen resolution, never a 0 a
    // file reader might refuse.
    bitmap.xResolution = 72;
    bitmap.yResolution = 72;
    switch (bitsPerPixel) {
    case 1:  // white ink-free paper first, then black
        // Only entry 0 is written; entry 1 is already black from clearRecord.
        std::memset(bitmap.palette, 0xFF, 3);
        bitmap.colorCount = 2;
        break;
    case 4:
        // Steps of 17 spread 16 greys over the full range, from 0 to 15 * 17 = 255.
        for (int i = 0; i < 16; ++i) std::memset(bitmap.palette + 4 * i, i * 17, 3);
        bitmap.colorCount = 16;
        break;
    case 8:
        setGreyRamp(bitmap);
        bitmap.colorCount = 256;
        break;
    case 16:
        bitmap.highBit = 15;
        bitmap.highValue = 65535;
        break;
    default:
        break;
    }
    return true;
}

}  // namespace host

using namespace host;

// The counted entry to describeBitmap. An injected fault leaves a cleared record, just as an
// unsound size does.
HOST_API int32_t FLT_CALL hostBitmapInit(HostBitmap *bitmap, int32_t width, int32_t height, int32_t bitsPerPixel) {
    if (bitmap == nullptr) return HOST_FAILED;
    if (countOperation(HOST_FAULT_BITMAP) != Fault::none) {
        clearRecord(*bitmap);
        return HOST_FAILED;
    }
    return describeBitmap(*bitmap, width, height, bitsPerPixel) ? HOST_OK : HOST_FAILED;
}

// Needs a record already described, since the storage size comes from its fields. When storage is
// already owned, memoryKind is ignored.
HOST_API int32_t FLT_CALL hostBitmapAllocate(HostBitmap *bitmap, int32_t memoryKind) {
    if (bitmap == nullptr) return HOST_FAILED;
    if (countOperation(HOST_FAULT_MEMORY) != Fault::none) return HOST_FAILED;
    // Already holding storage: keep it rather than leak it.
    if ((bitmap->flags & HOST_BITMAP_ALLOCATED) != 0) return hasPixels(bitmap) ? HOST_OK : HOST_FAILED;
    return attachStorage(*bitmap, memoryKind) ? HOST_OK : HOST_FAILED;
}

// The count stops at INT32_MAX instead of overflowing, and the call still succeeds. A lock does
// not hold the storage: detachStorage resets the count.
HOST_API int32_t FLT_CALL hostBitmapLock(HostBitmap *bitmap) {
    if (bitmap == nullptr) return HOST_FAILED;
    if (countOperation(HOST_FAULT_BITMAP) != Fault::none) return HOST_FAILED;
    if (bitmap->lockCount < INT32_MAX) ++bitmap->lockCount;
    return HOST_OK;
}

// Counts no operation, so an injected fault cannot make it fail; an unlock without a lock succeeds
// and leaves 0.
HOST_API int32_t FLT_CALL hostBitmapUnlock(HostBitmap *bitmap) {
    if (bitmap == nullptr) return HOST_FAILED;
    if (bitmap->lockCount > 0) --bitmap->lockCount;
    return HOST_OK;
}

// Can be repeated, because detachStorage clears both pointer and ownership flag. A record that
// only shares pixels, such as a list item, just forgets them. Size and palette stay, so it can be
// allocated again.
HOST_API void FLT_CALL hostBitmapFree(HostBitmap *bitmap) {
    if (bitmap == nullptr) return;
    detachStorage(*bitmap);
}

HOST_API int32_t FLT_CALL hostBitmapGrayPalette(HostBitmap *bitmap) {
    if (bitmap == nullptr) return HOST_FAILED;
    if (countOperation(HOST_FAULT_BITMAP) != Fault::none) return HOST_FAILED;
    setGreyRamp(*bitmap);
    return HOST_OK;
}

// Entries are 4 bytes each. Those from count onward keep their old colours, and colorCount is not
// changed.
HOST_API int32_t FLT_CALL hostBitmapPutColors(HostBitmap *bitmap, const uint8_t *entries, int32_t count) {
    if (bitmap == nullptr || count < 0 || count > HOST_PALETTE_ENTRIES || (entries == nullptr && count > 0)) {
        return HOST_FAILED;
    }
    if (countOperation(HOST_FAULT_BITMAP) != Fault::none) return HOST_FAILED;
    if (count > 0) std::memcpy(bitmap->palette, entries, static_cast<size_t>(count) * 4);
    return HOST_OK;
}

// Every depth other than 8 answers 0, even 16-bit grey, and so does a null record.
HOST_API int32_t FLT_CALL hostBitmapIsGray(const HostBitmap *bitmap) {
    if (bitmap == nullptr || bitmap->bitsPerPixel != 8) return 0;
    return paletteIsGreyRamp(*bitmap) ? 1 : 0;
}
