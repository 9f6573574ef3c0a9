// A file psdtool opens through the host kernel for the filter to read.
// Bitmaps are owned by host::OwnedBitmap (host/host_raii.hpp).
#pragma once

#include <cstdint>
#include <string>

#include "host/host_raii.hpp"

namespace psdtool {

// A file opened with hostFileOpen for reading, closed when it goes away.
class HostReadFile {
public:
    // Throws ToolError ("NAME: cannot open file") when the host cannot open it.
    explicit HostReadFile(const std::string &name);
    int32_t handle() const { return file_.get(); }

private:
    host::FileHandle file_;
};

}  // namespace psdtool
