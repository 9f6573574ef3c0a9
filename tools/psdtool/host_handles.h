// Ownership of what psdtool takes from the host kernel: open files and bitmaps.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_kernel.h"

namespace psdtool {

// A file opened with hostFileOpen for reading, closed when it goes away.
class HostReadFile {
public:
    // Throws ToolError ("NAME: cannot open file") when the host cannot open it.
    explicit HostReadFile(const std::string &name);
    ~HostReadFile();
    HostReadFile(const HostReadFile &) = delete;
    HostReadFile &operator=(const HostReadFile &) = delete;
    int32_t handle() const { return handle_; }

private:
    int32_t handle_ = -1;
};

// A bitmap record whose storage (if any) is the host's, released when it goes away.
class HostBitmapRecord {
public:
    HostBitmapRecord();
    ~HostBitmapRecord();
    HostBitmapRecord(const HostBitmapRecord &) = delete;
    HostBitmapRecord &operator=(const HostBitmapRecord &) = delete;
    HostBitmap *get() { return &bitmap_; }
    const HostBitmap *get() const { return &bitmap_; }
    HostBitmap *operator->() { return &bitmap_; }
    const HostBitmap *operator->() const { return &bitmap_; }

private:
    HostBitmap bitmap_;
};

}  // namespace psdtool
