// hostMemAlloc / hostMemFree: malloc with a small header that remembers the
// size, so the ledger can give the bytes back on free.
#include <cstdlib>

#include "block_header.h"
#include "host/host_ledger.h"
#include "ledger_state.h"

using namespace host;

HOST_API void *FLT_CALL hostMemAlloc(uint32_t size) {
    if (countOperation(HOST_FAULT_MEMORY) != Fault::none) return nullptr;
    if (!reserveBytes(size)) return nullptr;
    void *raw = std::malloc(sizeof(BlockHeader) + size);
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

HOST_API void FLT_CALL hostMemFree(void *block) {
    if (block == nullptr) return;
    BlockHeader *header = static_cast<BlockHeader *>(block) - 1;
    if (header->magic != kMemoryMagic) return;  // not ours, or freed twice: leave it
    header->magic = 0;
    releaseBytes(header->size);
    noteBlock(-1);
    std::free(header);
}
