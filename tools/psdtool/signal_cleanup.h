// Temporary files that an interrupt (SIGINT) or termination request (SIGTERM)
// removes before the process exits with 128 + the signal's number.
#pragma once

#include <string>

namespace psdtool {

// Registers `path` for removal on a signal; returns a slot for forgetTemporary,
// or -1 when every slot is taken (the file is then left to the normal paths).
int rememberTemporary(const std::string &path);
// The file was renamed or removed: a signal no longer touches it.
void forgetTemporary(int slot);

}  // namespace psdtool
