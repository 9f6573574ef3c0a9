// Pixel storage of the kernel's bitmaps: counted in the ledger as a bitmap and
// its bytes, and bound by the same limits as memory blocks.
#pragma once

#include <cstdint>

#include "host/host_bitmap.h"

namespace host {

// Cleared storage of the given bytes, or null (limits, exhausted heap, more
// than PTRDIFF_MAX with its header). Not a counted operation: the caller
// counts its own.
uint8_t *acquireStorage(uint64_t bytes);
void releaseStorage(uint8_t *pixels);

// Gives the record fresh cleared storage for its description, owned by it.
bool attachStorage(HostBitmap &bitmap, int32_t memoryKind);
// Releases the record's storage when it owns it; clears the pointer either way.
void detachStorage(HostBitmap &bitmap);

}  // namespace host
