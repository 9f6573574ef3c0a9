/*
 * Serves small reads from a buffer and large ones straight from the stream. `fill` is the one
 * place that puts bytes into `buffer_`; `peek`, `get` and `lookahead` depend on it, and `at_`
 * marks the first byte not yet handed out. `consumed_` counts just what `get` and `read` pass on,
 * so peeked bytes still count in `remaining`.
 */
#include "formats/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace psdtool {

namespace {
constexpr size_t kChunk = 1 << 16;
}

ByteReader::ByteReader(FileStream &in, std::optional<uint64_t> size) : in_(in), size_(size) {}

bool ByteReader::fill(size_t wanted) {
    if (buffer_.size() - at_ >= wanted) return true;
    // Moves the unread bytes to the front, so a span from an earlier `lookahead` no longer holds
    // after this.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
    at_ = 0;
    while (buffer_.size() < wanted) {
        const size_t old = buffer_.size();
        buffer_.resize(old + std::max(kChunk, wanted - old));
        const size_t got = in_.readSome(buffer_.data() + old, buffer_.size() - old);
        buffer_.resize(old + got);
        if (got == 0) return false;
    }
    return true;
}

int ByteReader::peek() { return fill(1) ? buffer_[at_] : -1; }

int ByteReader::get() {
    const int byte = peek();
    if (byte >= 0) {
        ++at_;
        ++consumed_;
    }
    return byte;
}

size_t ByteReader::read(uint8_t *out, size_t count) {
    size_t done = std::min(count, buffer_.size() - at_);
    // A reader that has buffered nothing yet may hold no storage at all.
    if (done != 0) std::memcpy(out, buffer_.data() + at_, done);
    at_ += done;
    // Large blocks bypass the buffer.
    while (done < count) {
        const size_t got = in_.readSome(out + done, count - done);
        if (got == 0) break;
        done += got;
    }
    consumed_ += done;
    return done;
}

std::span<const uint8_t> ByteReader::lookahead(size_t count) {
    fill(count);
    return std::span<const uint8_t>(buffer_).subspan(at_, std::min(count, buffer_.size() - at_));
}

std::optional<uint64_t> ByteReader::remaining() const {
    if (!size_) return std::nullopt;
    // A stream longer than its stated size gives 0, not a wrapped difference.
    return *size_ > consumed_ ? *size_ - consumed_ : 0;
}

}  // namespace psdtool
