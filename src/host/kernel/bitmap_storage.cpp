#include "bitmap_storage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HOST_UNDER_ASAN 1
#endif

// Under AddressSanitizer every block comes from its allocator: mapped storage
// would have no guard zones and escape its allocation limits.
#if defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(HOST_UNDER_ASAN)
#define HOST_MAP_STORAGE 1
#endif

#include "bitmap_layout.h"
#include "block_header.h"
#include "ledger_state.h"

namespace host {

namespace {

// BlockHeader::unused of storage: how it was obtained.
constexpr uint32_t kFromHeap = 0;

#if defined(HOST_MAP_STORAGE)
constexpr uint32_t kMapped = 1;
// Large storage (a layer's planes, a whole image) is mapped directly and
// asked for huge pages: its first touch then costs one fault per 2 MiB
// instead of one per 4 KiB. Only advice: without it the pages are small.
constexpr uint64_t kMapAtLeast = uint64_t{4} << 20;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

void *mapCleared(size_t total) {
    void *raw = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = (reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(raw) + total) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
    return raw;
}
#endif

}  // namespace

uint8_t *acquireStorage(uint64_t bytes) {
    // Rows are reached by pointer offsets: storage beyond PTRDIFF_MAX (a
    // 2 GiB plane on 32 bits) would have rows no offset can name.
    if (bytes > static_cast<uint64_t>(PTRDIFF_MAX) - sizeof(BlockHeader)) return nullptr;
    if (!reserveBytes(bytes)) return nullptr;
    const size_t total = sizeof(BlockHeader) + static_cast<size_t>(bytes);
    uint32_t origin = kFromHeap;
    void *raw = nullptr;
#if defined(HOST_MAP_STORAGE)
    if (bytes >= kMapAtLeast) {
        raw = mapCleared(total);
        origin = kMapped;
    }
#endif
    if (origin == kFromHeap) raw = std::calloc(1, total);
    if (raw == nullptr) {
        releaseBytes(bytes);
        return nullptr;
    }
    auto *header = static_cast<BlockHeader *>(raw);
    header->size = bytes;
    header->magic = kStorageMagic;
    header->unused = origin;
    noteBitmap(+1);
    return reinterpret_cast<uint8_t *>(header + 1);
}

void releaseStorage(uint8_t *pixels) {
    auto *header = const_cast<BlockHeader *>(storageHeader(pixels));
    if (header == nullptr) return;
    header->magic = 0;
    releaseBytes(header->size);
    noteBitmap(-1);
#if defined(HOST_MAP_STORAGE)
    if (header->unused == kMapped) {
        munmap(header, sizeof(BlockHeader) + static_cast<size_t>(header->size));
        return;
    }
#endif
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
