// The checksum the manifest keeps beside every image `layers` writes: zlib's
// CRC-32 of the file's bytes, so that `create --manifest` sees which files
// were edited since.
#pragma once

#include <cstdint>
#include <string>

namespace psdtool {

// Throws ToolError naming `path` when it cannot be read (or, in a build
// without zlib, that checksums are not available).
uint32_t fileCrc32(const std::string &path);

}  // namespace psdtool
