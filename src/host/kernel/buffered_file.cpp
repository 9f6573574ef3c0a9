#include "buffered_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace host {

namespace {

// A file being written has windows no larger than it is so far (a power of
// two, 4 KiB at least), so that the many small files a host writes each take
// a little memory to clear, not full windows.
constexpr size_t kFirstWritableWindow = 4 * 1024;

size_t capacityFor(bool writable, int64_t size) {
    if (size >= static_cast<int64_t>(BufferedFile::kWindow)) return BufferedFile::kWindow;
    if (writable) return std::max(kFirstWritableWindow, std::bit_ceil(static_cast<size_t>(std::max<int64_t>(size, 0))));
    return static_cast<size_t>(std::max<int64_t>(size, 1));
}

}  // namespace

BufferedFile::BufferedFile(platform::NativeFile file, bool writable, int64_t size)
    : file_(file), writable_(writable), capacity_(capacityFor(writable, size)), size_(size) {
    // One window up front, so a later shortage of memory still leaves one.
    windows_[0].bytes.resize(capacity_);
}

BufferedFile::~BufferedFile() {
    if (open_) close();
}

BufferedFile::Window *BufferedFile::holding(int64_t at) {
    if (recent_ != nullptr && at >= recent_->start && at < recent_->end()) return recent_;
    for (Window &window : windows_) {
        if (window.length > 0 && at >= window.start && at < window.end()) return recent_ = &window;
    }
    return nullptr;
}

// A window that a write at the position extends or overwrites.
BufferedFile::Window *BufferedFile::joining(int64_t at) {
    for (Window &window : windows_) {
        if (!window.bytes.empty() && at >= window.start && at <= window.end() &&
            at < window.start + static_cast<int64_t>(window.bytes.size()))
            return &window;
    }
    return nullptr;
}

// The least recently used window, emptied; pending bytes it held go out
// first. Null when they could not.
BufferedFile::Window *BufferedFile::evict() {
    Window *victim = &windows_[0];
    for (Window &window : windows_) {
        if (window.lastUse < victim->lastUse) victim = &window;
    }
    if (victim->bytes.size() < capacity_) {
        try {
            victim->bytes.resize(capacity_);
        } catch (const std::bad_alloc &) {
            // A window already held serves at the size it has.
            if (!victim->bytes.empty()) return flush(*victim) ? emptied(victim) : nullptr;
            victim = nullptr;
            for (Window &window : windows_) {
                if (!window.bytes.empty() && (victim == nullptr || window.lastUse < victim->lastUse))
                    victim = &window;
            }
        }
    }
    if (!flush(*victim)) return nullptr;
    return emptied(victim);
}

BufferedFile::Window *BufferedFile::emptied(Window *window) {
    window->length = 0;
    if (recent_ == window) recent_ = nullptr;
    return window;
}

// A window read from the system at the position. Every pending byte goes out
// first: the system's copy must be current, also in gaps that writes past the
// end opened.
BufferedFile::Window *BufferedFile::load(int64_t at, bool &failed) {
    failed = !flushAll();
    if (failed) return nullptr;
    Window *window = evict();
    failed = window == nullptr;
    if (failed) return nullptr;
    size_t wanted = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(window->bytes.size()), size_ - at));
    int64_t got = platform::readAt(file_, window->bytes.data(), wanted, at);
    failed = got < 0;
    if (got <= 0) return nullptr;
    window->start = at;
    window->length = static_cast<size_t>(got);
    touch(*window);
    return recent_ = window;
}

bool BufferedFile::flush(Window &window) {
    if (!window.dirty()) return true;
    size_t count = window.dirtyTo - window.dirtyFrom;
    int64_t put = platform::writeAt(file_, window.bytes.data() + window.dirtyFrom, count,
                                    window.start + static_cast<int64_t>(window.dirtyFrom));
    window.dirtyFrom = window.dirtyTo = 0;
    return put == static_cast<int64_t>(count);
}

bool BufferedFile::flushAll() {
    bool flushed = true;
    for (Window &window : windows_) flushed = flush(window) && flushed;
    return flushed;
}

// Windows may overlap; every write lands in each one holding those bytes, so
// they all agree and any of them may serve a read or go out.
void BufferedFile::mirror(const Window *except, int64_t at, const uint8_t *bytes, size_t count) {
    int64_t to = at + static_cast<int64_t>(count);
    for (Window &window : windows_) {
        if (&window == except || window.length == 0) continue;
        int64_t from = std::max(at, window.start);
        int64_t until = std::min(to, window.end());
        if (from >= until) continue;
        std::memcpy(window.bytes.data() + (from - window.start), bytes + (from - at), static_cast<size_t>(until - from));
    }
}

int32_t BufferedFile::read(void *buffer, int32_t count) {
    auto *out = static_cast<uint8_t *>(buffer);
    int32_t done = 0;
    while (done < count && position_ < size_) {
        size_t remaining = static_cast<size_t>(count - done);
        if (Window *window = holding(position_)) {
            size_t offset = static_cast<size_t>(position_ - window->start);
            size_t n = std::min(remaining, window->length - offset);
            std::memcpy(out + done, window->bytes.data() + offset, n);
            touch(*window);
            done += static_cast<int32_t>(n);
            position_ += static_cast<int64_t>(n);
        } else if (remaining >= capacity_) {
            // A read as large as a window goes straight into the caller's
            // buffer; pending bytes go out first so the file holds them.
            if (!flushAll()) return done > 0 ? done : -1;
            size_t wanted = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(remaining), size_ - position_));
            int64_t got = platform::readAt(file_, out + done, wanted, position_);
            if (got <= 0) return done > 0 || got == 0 ? done : -1;
            done += static_cast<int32_t>(got);
            position_ += got;
            if (static_cast<size_t>(got) < wanted) break;
        } else {
            bool failed = false;
            if (load(position_, failed) == nullptr) return done > 0 || !failed ? done : -1;
        }
    }
    return done;
}

int32_t BufferedFile::write(const void *buffer, int32_t count) {
    if (!writable_) return -1;
    // Windows grow with what the file will hold, so rows of a large image are
    // gathered into full windows, not written one by one.
    capacity_ = std::max(capacity_, capacityFor(true, std::max(size_, position_ + count)));
    const auto *in = static_cast<const uint8_t *>(buffer);
    int32_t done = 0;
    while (done < count) {
        size_t remaining = static_cast<size_t>(count - done);
        if (Window *window = joining(position_)) {
            size_t offset = static_cast<size_t>(position_ - window->start);
            size_t n = std::min(remaining, window->bytes.size() - offset);
            std::memcpy(window->bytes.data() + offset, in + done, n);
            if (!window->dirty()) {
                window->dirtyFrom = offset;
                window->dirtyTo = offset + n;
            } else {
                window->dirtyFrom = std::min(window->dirtyFrom, offset);
                window->dirtyTo = std::max(window->dirtyTo, offset + n);
            }
            window->length = std::max(window->length, offset + n);
            touch(*window);
            mirror(window, position_, in + done, n);
            done += static_cast<int32_t>(n);
            position_ += static_cast<int64_t>(n);
            size_ = std::max(size_, position_);
        } else if (remaining >= capacity_) {
            // Large writes go straight to the file; windows holding any of
            // those bytes take the new ones.
            int64_t put = platform::writeAt(file_, in + done, remaining, position_);
            if (put < 0) return done > 0 ? done : -1;
            mirror(nullptr, position_, in + done, static_cast<size_t>(put));
            done += static_cast<int32_t>(put);
            position_ += put;
            size_ = std::max(size_, position_);
        } else {
            Window *fresh = evict();
            if (fresh == nullptr) return done > 0 ? done : -1;
            fresh->start = position_;
            touch(*fresh);
        }
    }
    return done;
}

bool BufferedFile::close() {
    bool flushed = flushAll();
    bool closed = platform::closeFile(file_);
    open_ = false;
    return flushed && closed;
}

}  // namespace host
