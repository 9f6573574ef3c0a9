// The checksum the manifest keeps of each file it lists, so that a later
// reader can tell whether the file is still the one written.
#pragma once

#include <cstdint>
#include <string>

namespace psdtool {

// zlib's CRC-32 of the bytes of `path`; throws ToolError when it cannot be read.
uint32_t fileCrc32(const std::string &path);

}  // namespace psdtool
