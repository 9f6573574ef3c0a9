// hostMemAlloc / hostMemFree: malloc with a small header that remembers the
// size, so the ledger can give the bytes back on free.
#include <cstdint>
#include <cstdlib>

#include "block_header.h"
#include "host/host_ledger.h"
#include "ledger_state.h"

using namespace host;

HOST_API void *FLT_CALL hostMemAlloc(uint32_t size) {
    if (countOperation(HOST_FAULT_MEMORY) != Fault::none) return nullptr;
    // A 32-bit size_t cannot hold the header and a size near 4 GiB together.
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    if (!reserveBytes(size)) return nullptr;
    void *raw = std::malloc(sizeof(BlockHeader) + static_cast<size_t>(size));
    if (raw == nullptr) {
        releaseBytes(size);
        return nullptr;
    }
    auto *header = static_cast<BlockHeader *>(raw);
    header->size = size;
    header->magic = kMemoryMagic;
    header->unused = 0;
    noteBlock(+1);
    return header + 1;
}

// A block must be live: like free, a block freed twice is the caller's fault
// (its address may already belong to a new block). The magic only turns away
// pointers whose header plainly is not one of ours.
HOST_API void FLT_CALL hostMemFree(void *block) {
    if (block == nullptr) return;
    BlockHeader *header = static_cast<BlockHeader *>(block) - 1;
    if (header->magic != kMemoryMagic) return;
    header->magic = 0;
    releaseBytes(header->size);
    noteBlock(-1);
    std::free(header);
}
