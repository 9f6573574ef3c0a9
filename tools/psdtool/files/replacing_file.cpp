/*
 * Resolves the target once, at construction, and makes a temporary unless the target is written in
 * place. The descriptor passes from the temporary to a stdio stream and on to the caller, who must
 * close that stream before commit(), so that no buffered bytes are missing when the file takes the
 * target's name.
 */
#include "files/replacing_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "files/utf8_path.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

std::FILE *streamOf(int descriptor) {
#if defined(_WIN32)
    std::FILE *stream = _fdopen(descriptor, "wb");
    if (stream == nullptr) _close(descriptor);
#else
    std::FILE *stream = fdopen(descriptor, "wb");
    if (stream == nullptr) ::close(descriptor);
#endif
    return stream;
}

// A device or FIFO exists already: it is opened, never created.
int openInPlace(const std::filesystem::path &name) {
#if defined(_WIN32)
    return _wopen(name.c_str(), _O_WRONLY | _O_BINARY);
#else
    int descriptor;
    // Opening a FIFO can block until a reader arrives, and a signal handled meanwhile may end the
    // call with EINTR.
    do {
        descriptor = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
#endif
}

std::string systemReason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

}  // namespace

ReplacingFile::ReplacingFile(const std::string &target, OutputName kind, Writer writer)
    : displayName_(target), target_(resolveOutputTarget(target, kind)) {
    if (target_.inPlace) return;
    temporary_.emplace(target_.file,
                       writer == Writer::Stream ? TemporaryBeside::Kind::File : TemporaryBeside::Kind::PrivateFolder,
                       displayName_, target_.keptPermissions);
}

std::string ReplacingFile::temporaryName() const { return utf8Name(temporary_ ? temporary_->file() : target_.file); }

std::FILE *ReplacingFile::takeStream() {
    // Cleared because a second call gets -1 from takeDescriptor() without any system call, and a
    // stale errno would then be reported as the reason.
    errno = 0;
    const int descriptor = temporary_ ? temporary_->takeDescriptor() : openInPlace(target_.file);
    if (descriptor < 0) throw fileError(displayName_, "cannot create file: " + systemReason());
    std::FILE *const stream = streamOf(descriptor);
    if (stream == nullptr) throw fileError(displayName_, "cannot create file: " + systemReason());
    return stream;
}

void ReplacingFile::commit() {
    if (temporary_) temporary_->renameOver(target_.file, displayName_);
}

}  // namespace psdtool
