#include "buffered_file.h"

#include <algorithm>
#include <cstring>

namespace host {

BufferedFile::BufferedFile(platform::NativeFile file, bool writable, int64_t size)
    : file_(file), writable_(writable), size_(size), window_(kWindow) {}

BufferedFile::~BufferedFile() {
    if (open_) close();
}

bool BufferedFile::flush() {
    if (dirtyTo_ <= dirtyFrom_) return true;
    size_t count = dirtyTo_ - dirtyFrom_;
    int64_t put = platform::writeAt(file_, window_.data() + dirtyFrom_, count,
                                    windowStart_ + static_cast<int64_t>(dirtyFrom_));
    dirtyFrom_ = dirtyTo_ = 0;
    return put == static_cast<int64_t>(count);
}

// Moves the window to the position and reads it full.
bool BufferedFile::refill() {
    if (!flush()) return false;
    int64_t wanted = std::min<int64_t>(static_cast<int64_t>(kWindow), size_ - position_);
    int64_t got = platform::readAt(file_, window_.data(), static_cast<size_t>(wanted), position_);
    windowStart_ = position_;
    windowLength_ = got > 0 ? static_cast<size_t>(got) : 0;
    return got > 0;
}

int32_t BufferedFile::read(void *buffer, int32_t count) {
    auto *out = static_cast<uint8_t *>(buffer);
    int32_t done = 0;
    while (done < count && position_ < size_) {
        size_t remaining = static_cast<size_t>(count - done);
        if (inWindow(position_)) {
            size_t offset = static_cast<size_t>(position_ - windowStart_);
            size_t n = std::min(remaining, windowLength_ - offset);
            std::memcpy(out + done, window_.data() + offset, n);
            done += static_cast<int32_t>(n);
            position_ += static_cast<int64_t>(n);
        } else if (remaining >= kWindow) {
            // Large reads bypass the window; pending bytes go out first so the
            // file holds them.
            if (!flush()) return done > 0 ? done : -1;
            size_t wanted = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(remaining), size_ - position_));
            int64_t got = platform::readAt(file_, out + done, wanted, position_);
            if (got <= 0) return done > 0 || got == 0 ? done : -1;
            done += static_cast<int32_t>(got);
            position_ += got;
            if (static_cast<size_t>(got) < wanted) break;
        } else if (!refill()) {
            return done;
        }
    }
    return done;
}

int32_t BufferedFile::write(const void *buffer, int32_t count) {
    if (!writable_) return -1;
    const auto *in = static_cast<const uint8_t *>(buffer);
    int32_t done = 0;
    while (done < count) {
        size_t remaining = static_cast<size_t>(count - done);
        int64_t windowEnd = windowStart_ + static_cast<int64_t>(windowLength_);
        bool joins = position_ >= windowStart_ && position_ <= windowEnd &&
                     position_ < windowStart_ + static_cast<int64_t>(kWindow);
        if (joins) {
            size_t offset = static_cast<size_t>(position_ - windowStart_);
            size_t n = std::min(remaining, kWindow - offset);
            std::memcpy(window_.data() + offset, in + done, n);
            if (dirtyTo_ <= dirtyFrom_) {
                dirtyFrom_ = offset;
                dirtyTo_ = offset + n;
            } else {
                dirtyFrom_ = std::min(dirtyFrom_, offset);
                dirtyTo_ = std::max(dirtyTo_, offset + n);
            }
            windowLength_ = std::max(windowLength_, offset + n);
            done += static_cast<int32_t>(n);
            position_ += static_cast<int64_t>(n);
            size_ = std::max(size_, position_);
        } else if (remaining >= kWindow) {
            // Large writes go straight to the file; the window may hold stale
            // bytes of that range, so it is emptied.
            if (!flush()) return done > 0 ? done : -1;
            windowLength_ = 0;
            int64_t put = platform::writeAt(file_, in + done, remaining, position_);
            if (put < 0) return done > 0 ? done : -1;
            done += static_cast<int32_t>(put);
            position_ += put;
            size_ = std::max(size_, position_);
        } else {
            if (!flush()) return done > 0 ? done : -1;
            windowStart_ = position_;
            windowLength_ = 0;
        }
    }
    return done;
}

bool BufferedFile::close() {
    bool flushed = flush();
    bool closed = platform::closeFile(file_);
    open_ = false;
    return flushed && closed;
}

}  // namespace host
