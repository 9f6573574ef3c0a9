// hostBitmapReorient: rewrites storage from the source's orientation into the
// requested one through the displayed image's coordinates.
#include <cstring>

#include "bitmap_layout.h"
#include "bitmap_record.h"
#include "bitmap_storage.h"
#include "host/host_kernel.h"
#include "host/host_ledger.h"
#include "ledger_state.h"
#include "orientation.h"
#include "pixel_access.h"

namespace {

using namespace host;

// Both orientations meet in the displayed image, so width and height here are its size, not the
// stored one: a transposed source stored as 200 x 100 is displayed as 100 x 200.
void rewrite(const HostBitmap &source, HostBitmap &target) {
    bool sourceTransposed = isTransposed(source.orientation);
    int32_t width = sourceTransposed ? source.height : source.width;
    int32_t height = sourceTransposed ? source.width : source.height;
    int32_t depth = source.bitsPerPixel;
    if (!isTransposed(target.orientation) && !sourceTransposed) {
        // Same rows, perhaps in the other order: whole-row copies.
        for (int32_t row = 0; row < target.height; ++row) {
            // Only y matters here, so column 0 stands for the whole row. Both bitmaps have the
            // same row length, and padding is copied along.
            Point from = storedAt(source.orientation, width, height, 0, displayedAt(target.orientation, width, height, 0, row).y);
            std::memcpy(rowAt(target, row), rowAt(source, from.y), static_cast<size_t>(target.bytesPerLine));
        }
        return;
    }
    for (int32_t row = 0; row < target.height; ++row) {
        uint8_t *out = rowAt(target, row);
        for (int32_t column = 0; column < target.width; ++column) {
            // Walking the target writes each of its pixels once: its position is mapped to the
            // displayed image, then from there to the source. This also serves two transposed
            // orientations.
            Point shown = displayedAt(target.orientation, width, height, column, row);
            Point from = storedAt(source.orientation, width, height, shown.x, shown.y);
            writePixel(out, column, depth, readPixel(rowAt(source, from.y), from.x, depth));
        }
    }
}

}  // namespace

// The result is complete before the destination is touched, so a failure leaves it unchanged.
// Another destination gets its own copy even when the orientation already matches.
HOST_API int32_t FLT_CALL hostBitmapReorient(HostBitmap *destination, HostBitmap *source, int32_t orientation) {
    if (destination == nullptr || !hasPixels(source) || !isOrientation(source->orientation) ||
        !isOrientation(orientation)) {
        return HOST_FAILED;
    }
    if (countOperation(HOST_FAULT_BITMAP) != Fault::none) return HOST_FAILED;
    if (destination == source && source->orientation == orientation) return HOST_OK;

    HostBitmap target = *source;
    // Stored sides swap only when exactly one orientation is transposed; two transposed ones keep
    // the size.
    bool swap = isTransposed(source->orientation) != isTransposed(orientation);
    int32_t width = swap ? source->height : source->width;
    int32_t height = swap ? source->width : source->height;
    target.width = width;
    target.height = height;
    // Swapped sides need a new row length: at 24 bits, 200 x 101 has rows of 600 bytes, but 101 x
    // 200 has 304. It is -1 when the new row would not fit.
    target.bytesPerLine = static_cast<int32_t>(rowBytes(width, source->bitsPerPixel));
    target.orientation = orientation;
    // The copied record still claims the source's pixels, so flag and pointer are dropped before
    // it gets its own.
    target.flags &= ~HOST_BITMAP_ALLOCATED;
    target.pixels = nullptr;
    if (target.bytesPerLine < 0 || !attachStorage(target, source->memoryKind)) return HOST_FAILED;
    rewrite(*source, target);
    // The source is released only after rewrite has read it, and its lock count moves to the new
    // record.
    if (destination == source) {
        target.lockCount = source->lockCount;
        detachStorage(*source);
    }
    *destination = target;
    return HOST_OK;
}
