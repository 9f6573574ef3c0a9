#include "document/host_read_file.h"

#include <filesystem>

#include "files/utf8_path.h"
#include "psdfilter.h"
#include "report/tool_error.h"

namespace psdtool {

HostReadFile::HostReadFile(const std::string &name) {
    // The filter seeks back and forth in what it reads: standard input, a pipe
    // (/dev/stdin on one included) or a FIFO cannot serve it, and opening a
    // FIFO would wait for a writer.
    std::error_code ignored;
    const std::filesystem::file_status kind = std::filesystem::status(utf8Path(name), ignored);
    if (name == "-" || std::filesystem::is_fifo(kind) || std::filesystem::is_socket(kind) ||
        std::filesystem::is_character_file(kind))
        throw fileError(name, "standard input is not supported for PSD input; give a file name");
    // Some systems open a folder for reading and fail only at the first read.
    if (std::filesystem::is_directory(utf8Path(name), ignored)) throw fileError(name, "cannot open file: it is a folder");
    file_ = host::FileHandle::open(name.c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    if (!file_.valid()) {
        std::error_code error;
        const bool exists = std::filesystem::exists(utf8Path(name), error);
        throw fileError(name, exists ? "cannot open file" : "cannot open file: no such file");
    }
}

}  // namespace psdtool
