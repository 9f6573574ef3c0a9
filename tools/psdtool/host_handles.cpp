#include "host_handles.h"

#include <cstring>
#include <filesystem>

#include "host/host_ledger.h"
#include "psdfilter.h"
#include "tool_error.h"

namespace psdtool {

HostReadFile::HostReadFile(const std::string &name) {
    std::error_code ignored;
    // Some systems open a folder for reading and fail only at the first read.
    if (std::filesystem::is_directory(name, ignored)) throw fileError(name, "cannot open file: it is a folder");
    handle_ = hostFileOpen(name.c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    if (handle_ < 0) {
        std::error_code error;
        const bool exists = std::filesystem::exists(name, error);
        throw fileError(name, exists ? "cannot open file" : "cannot open file: no such file");
    }
}

HostReadFile::~HostReadFile() {
    if (handle_ >= 0) hostFileClose(handle_);
}

HostBitmapRecord::HostBitmapRecord() { std::memset(&bitmap_, 0, sizeof bitmap_); }

HostBitmapRecord::~HostBitmapRecord() { hostBitmapFree(&bitmap_); }

int64_t paddedRowBytes(int64_t width, int64_t bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

void checkFitsHostLimits(int64_t width, int64_t height, int64_t bitsPerPixel, const std::string &displayName) {
    HostLimits limits{};
    hostLimitsGet(&limits);
    uint64_t cap = limits.maxAllocation;
    if (limits.maxLiveBytes != 0 && (cap == 0 || limits.maxLiveBytes < cap)) cap = limits.maxLiveBytes;
    // Width and height are below 2^31 and bits per pixel at most 24, so this cannot overflow.
    const uint64_t bytes = static_cast<uint64_t>(paddedRowBytes(width, bitsPerPixel)) * static_cast<uint64_t>(height);
    if (cap != 0 && bytes > cap)
        throw fileError(displayName, "image too large: " + std::to_string(width) + " x " + std::to_string(height) +
                                         " needs " + std::to_string(bytes) + " bytes, above the host's limit of " +
                                         std::to_string(cap) + " (see --max-allocation, --max-memory)");
}

}  // namespace psdtool
