// The 32-bit Windows build has no zlib (nor libpng, so no `layers` output to check).
#include "files/file_checksum.h"

#include "report/tool_error.h"

namespace psdtool {

uint32_t fileCrc32(const std::string &path) {
    throw fileError(path, "this build has no zlib to check the manifest's checksums; give the composite IMAGE");
}

}  // namespace psdtool
