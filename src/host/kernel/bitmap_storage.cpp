#include "bitmap_storage.h"

#include <cstdlib>

#include "bitmap_layout.h"
#include "block_header.h"
#include "ledger_state.h"

namespace host {

uint8_t *acquireStorage(uint64_t bytes) {
    if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    if (!reserveBytes(bytes)) return nullptr;
    void *raw = std::calloc(1, sizeof(BlockHeader) + static_cast<size_t>(bytes));
    if (raw == nullptr) {
        releaseBytes(bytes);
        return nullptr;
    }
    auto *header = static_cast<BlockHeader *>(raw);
    header->size = bytes;
    header->magic = kStorageMagic;
    noteBitmap(+1);
    return reinterpret_cast<uint8_t *>(header + 1);
}

void releaseStorage(uint8_t *pixels) {
    auto *header = const_cast<BlockHeader *>(storageHeader(pixels));
    if (header == nullptr) return;
    header->magic = 0;
    releaseBytes(header->size);
    noteBitmap(-1);
    std::free(header);
}

bool attachStorage(HostBitmap &bitmap, int32_t memoryKind) {
    int64_t bytes = imageBytes(bitmap);
    if (bytes < 0) return false;
    uint8_t *pixels = acquireStorage(static_cast<uint64_t>(bytes));
    if (pixels == nullptr) return false;
    bitmap.pixels = pixels;
    bitmap.flags |= HOST_BITMAP_ALLOCATED;
    bitmap.memoryKind = memoryKind;
    bitmap.lockCount = 0;
    return true;
}

void detachStorage(HostBitmap &bitmap) {
    if ((bitmap.flags & HOST_BITMAP_ALLOCATED) != 0) releaseStorage(bitmap.pixels);
    bitmap.pixels = nullptr;
    bitmap.flags &= ~HOST_BITMAP_ALLOCATED;
    bitmap.lockCount = 0;
}

}  // namespace host
