// The kernel's shared bookkeeping: live counts, the armed fault, the limits.
#pragma once

#include <cstdint>

namespace host {

enum class Fault { none, fail, fallShort };

// Counts one fallible operation of the given class and says whether it is the
// one the armed fault hits.
Fault countOperation(uint32_t faultClass);

// Reserves bytes against the limits; false when one block or the live total
// would exceed its cap. releaseBytes gives a reservation back.
bool reserveBytes(uint64_t bytes);
void releaseBytes(uint64_t bytes);

void noteBlock(int delta);
void noteBitmap(int delta);
void noteFile(int delta);

}  // namespace host
