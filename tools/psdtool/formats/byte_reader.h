// Buffered reading of an input stream, byte by byte or in blocks, so that
// decoders can parse headers and then read rasters straight to their place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "files/file_stream.h"

namespace psdtool {

class ByteReader {
public:
    // `size`: the stream's length when known (a regular file), for sanity checks.
    ByteReader(FileStream &in, std::optional<uint64_t> size);

    int peek();  // the next byte, or -1 at the end
    int get();   // likewise, and moves past it
    // Copies up to `count` bytes; fewer only at the end of the stream.
    size_t read(uint8_t *out, size_t count);
    // The next bytes without moving past them: `count`, or fewer at the end.
    std::span<const uint8_t> lookahead(size_t count);
    // Bytes left in the stream, when its length is known.
    std::optional<uint64_t> remaining() const;
    const std::string &displayName() const { return in_.displayName(); }

private:
    bool fill(size_t wanted);
    FileStream &in_;
    std::optional<uint64_t> size_;
    uint64_t consumed_ = 0;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0;
};

}  // namespace psdtool
