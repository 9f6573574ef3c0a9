#include "files/file_checksum.h"

#include <vector>

#include "files/file_stream.h"
#include "report/tool_error.h"

#if defined(PSDTOOL_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace psdtool {

uint32_t fileCrc32(const std::string &path) {
#if defined(PSDTOOL_HAVE_ZLIB)
    FileStream in(path, FileStream::Mode::Read, path);
    std::vector<unsigned char> buffer(1 << 16);
    uLong crc = crc32(0, nullptr, 0);
    for (size_t got; (got = in.readSome(buffer.data(), buffer.size())) != 0;)
        crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
    return static_cast<uint32_t>(crc);
#else
    // Only the PNG files of `layers` are checked, and this build writes no PNG.
    throw fileError(path, "no checksum in this build (it has no zlib)");
#endif
}

}  // namespace psdtool
