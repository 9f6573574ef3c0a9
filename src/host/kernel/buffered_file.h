// One open file with a few independent window buffers that serve reads and
// collect writes. The composite decoder alternates between several distant
// streams (the row-count table and each channel's rows); with a window per
// stream each one is read from the system once, not once per row.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "file_platform.h"

namespace host {

class BufferedFile {
public:
    // Eight windows of 128 KiB: enough for the count table and the channels
    // of a CMYK image with alpha, within 1 MiB per open file.
    static constexpr size_t kWindow = 128 * 1024;
    static constexpr size_t kWindows = 8;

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
    // Bytes [start, start + length) of the file as the caller last wrote or
    // the system last gave them; pending bytes are [dirtyFrom, dirtyTo).
    struct Window {
        std::vector<uint8_t> bytes;  // empty until first used
        int64_t start = 0;
        size_t length = 0;
        size_t dirtyFrom = 0;
        size_t dirtyTo = 0;
        uint64_t lastUse = 0;  // 0: never used

        int64_t end() const { return start + static_cast<int64_t>(length); }
        bool dirty() const { return dirtyTo > dirtyFrom; }
    };

    Window *holding(int64_t at);
    Window *joining(int64_t at);
    Window *evict();
    Window *emptied(Window *window);
    Window *load(int64_t at, bool &failed);
    bool flush(Window &window);
    bool flushAll();
    void mirror(const Window *except, int64_t at, const uint8_t *bytes, size_t count);
    void touch(Window &window) { window.lastUse = ++clock_; }

    platform::NativeFile file_;
    bool open_ = true;
    bool writable_;
    size_t capacity_;  // bytes of a fresh window: less for a small file
    int64_t size_;     // including bytes still pending in windows
    int64_t position_ = 0;
    std::array<Window, kWindows> windows_;
    Window *recent_ = nullptr;  // checked first: reads mostly stay in one window
    uint64_t clock_ = 0;
};

}  // namespace host
