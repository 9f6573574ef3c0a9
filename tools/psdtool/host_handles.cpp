/*
 * Ties host files and bitmap records to object lifetime: constructors acquire or prepare them,
 * destructors hand them back on every exit path, exceptions included.
 */
#include "host_handles.h"

#include <cstring>
#include <filesystem>

#include "psdfilter.h"
#include "tool_error.h"

namespace psdtool {

HostReadFile::HostReadFile(const std::string &name) {
    std::error_code ignored;
    // Some systems open a folder for reading and fail only at the first read.
    if (std::filesystem::is_directory(name, ignored)) throw fileError(name, "cannot open file: it is a folder");
    handle_ = hostFileOpen(name.c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    if (handle_ < 0) {
        // The open has already failed here; this lookup only picks the wording of the error.
        std::error_code error;
        const bool exists = std::filesystem::exists(name, error);
        throw fileError(name, exists ? "cannot open file" : "cannot open file: no such file");
    }
}

HostReadFile::~HostReadFile() {
    if (handle_ >= 0) hostFileClose(handle_);
}

// Zeroed so that the destructor passes hostBitmapFree a defined record even if nothing ever filled
// it.
HostBitmapRecord::HostBitmapRecord() { std::memset(&bitmap_, 0, sizeof bitmap_); }

HostBitmapRecord::~HostBitmapRecord() { hostBitmapFree(&bitmap_); }

}  // namespace psdtool
