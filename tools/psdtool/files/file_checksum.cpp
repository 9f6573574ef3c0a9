#include "files/file_checksum.h"

#include <zlib.h>

#include <vector>

#include "files/file_stream.h"

namespace psdtool {

uint32_t fileCrc32(const std::string &path) {
    FileStream in(path, FileStream::Mode::Read, path);
    std::vector<uint8_t> block(1 << 16);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (size_t got; (got = in.readSome(block.data(), block.size())) > 0;)
        crc = crc32(crc, block.data(), static_cast<uInt>(got));
    return static_cast<uint32_t>(crc);
}

}  // namespace psdtool
