// The header in front of every memory block and every bitmap's pixel storage.
// Sixteen bytes keep the payload as aligned as malloc's own result.
#pragma once

#include <cstdint>

namespace host {

struct BlockHeader {
    uint64_t size;   // payload bytes
    uint32_t magic;  // kind of block; cleared when freed
    uint32_t unused;
};
static_assert(sizeof(BlockHeader) == 16);

inline constexpr uint32_t kMemoryMagic = 0x4D454D31u;   // "MEM1"
inline constexpr uint32_t kStorageMagic = 0x50495831u;  // "PIX1"

// The header of the pixel storage that starts at pixels, or null when pixels
// is not live storage made by the kernel.
inline const BlockHeader *storageHeader(const uint8_t *pixels) {
    if (pixels == nullptr) return nullptr;
    const BlockHeader *header = reinterpret_cast<const BlockHeader *>(pixels) - 1;
    return header->magic == kStorageMagic ? header : nullptr;
}

}  // namespace host
