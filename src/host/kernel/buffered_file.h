// One open file with a single window buffer that serves reads and collects
// writes. The filter reads and writes in small pieces and seeks often, so
// every transfer inside the window costs a copy, and the window is written
// out only when it must move or the file closes.
#pragma once

#include <cstdint>
#include <vector>

#include "file_platform.h"

namespace host {

class BufferedFile {
public:
    static constexpr size_t kWindow = 64 * 1024;

    BufferedFile(platform::NativeFile file, bool writable, int64_t size);
    BufferedFile(const BufferedFile &) = delete;
    BufferedFile &operator=(const BufferedFile &) = delete;
    ~BufferedFile();

    // Bytes transferred at the position (which advances), or -1 when nothing
    // could be and the system failed.
    int32_t read(void *buffer, int32_t count);
    int32_t write(const void *buffer, int32_t count);

    int64_t position() const { return position_; }
    void setPosition(int64_t position) { position_ = position; }

    // Writes out what is pending and closes; false when either failed.
    bool close();

private:
    bool flush();
    bool refill();
    bool inWindow(int64_t at) const { return at >= windowStart_ && at < windowStart_ + static_cast<int64_t>(windowLength_); }

    platform::NativeFile file_;
    bool open_ = true;
    bool writable_;
    int64_t size_;  // including bytes still in the window
    int64_t position_ = 0;
    std::vector<uint8_t> window_;
    int64_t windowStart_ = 0;
    size_t windowLength_ = 0;  // valid bytes from windowStart_
    size_t dirtyFrom_ = 0;     // pending bytes are [dirtyFrom_, dirtyTo_)
    size_t dirtyTo_ = 0;
};

}  // namespace host
