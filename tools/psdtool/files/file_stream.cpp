#include "files/file_stream.h"

#include <cerrno>
#include <cstring>
#include <memory>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "files/utf8_path.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

void makeBinary([[maybe_unused]] std::FILE *file) {
#if defined(_WIN32)
    _setmode(_fileno(file), _O_BINARY);
#endif
}

constexpr size_t kStreamBuffer = 1 << 20;

// Names are UTF-8 everywhere; Windows' narrow fopen would read them in the ANSI code page.
std::FILE *openNamed(const std::string &name, bool read) {
#if defined(_WIN32)
    return _wfopen(utf8Path(name).c_str(), read ? L"rb" : L"wb");
#else
    return std::fopen(name.c_str(), read ? "rb" : "wb");
#endif
}

std::string systemReason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

}  // namespace

FileStream::FileStream(const std::string &name, Mode mode, const std::string &displayName)
    : displayName_(displayName) {
    if (name == "-") {
        file_ = mode == Mode::Read ? stdin : stdout;
        standard_ = true;
        makeBinary(file_);
    } else {
        errno = 0;
        file_ = openNamed(name, mode == Mode::Read);
        if (file_ == nullptr)
            throw fileError(displayName_, std::string(mode == Mode::Read ? "cannot open file: " : "cannot create file: ") +
                                              systemReason());
    }
    useLargeBuffer();
}

FileStream::FileStream(std::FILE *file, const std::string &displayName) : file_(file), displayName_(displayName) {
    useLargeBuffer();
}

void FileStream::useLargeBuffer() {
    // Rows and PNG chunks move a few KiB at a time; a large buffer turns them
    // into few system calls. Standard streams' buffers are never freed: stdio
    // may use them up to exit.
    if (standard_) {
        static char *const inputBuffer = new char[kStreamBuffer];
        static char *const outputBuffer = new char[kStreamBuffer];
        std::setvbuf(file_, file_ == stdin ? inputBuffer : outputBuffer, _IOFBF, kStreamBuffer);
    } else {
        // Not zero-filled: a small file touches only the pages it uses.
        buffer_.reset(new char[kStreamBuffer]);
        std::setvbuf(file_, buffer_.get(), _IOFBF, kStreamBuffer);
    }
}

FileStream::~FileStream() {
    if (file_ == nullptr) return;
    if (standard_) std::fflush(file_);
    else std::fclose(file_);
}

void FileStream::close() {
    if (file_ == nullptr) return;
    errno = 0;
    const bool failed = standard_ ? std::fflush(file_) != 0 || std::ferror(file_) : std::fclose(file_) != 0;
    file_ = nullptr;
    if (failed) throw fileError(displayName_, "cannot write: " + systemReason());
}

void FileStream::read(void *buffer, size_t count) {
    if (readSome(buffer, count) != count) throw fileError(displayName_, "unexpected end of file");
}

size_t FileStream::readSome(void *buffer, size_t count) {
    errno = 0;
    const size_t got = std::fread(buffer, 1, count, file_);
    if (got < count && std::ferror(file_)) throw fileError(displayName_, "cannot read: " + systemReason());
    return got;
}

void FileStream::write(const void *buffer, size_t count) {
    errno = 0;
    if (std::fwrite(buffer, 1, count, file_) != count) throw fileError(displayName_, "cannot write: " + systemReason());
}

int FileStream::getc() { return std::fgetc(file_); }

}  // namespace psdtool
