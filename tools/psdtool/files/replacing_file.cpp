#include "files/replacing_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "files/signal_cleanup.h"
#include "files/utf8_path.h"
#include "report/tool_error.h"

namespace psdtool {

namespace fs = std::filesystem;

namespace {

// Creates `name` only if nothing, not even a dangling link, has it; the open
// never follows a link planted there. -1 with errno EEXIST when taken.
int createExclusively(const fs::path &name) {
#if defined(_WIN32)
    return _wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
}

void closeDescriptor(int &descriptor) {
    if (descriptor < 0) return;
#if defined(_WIN32)
    _close(descriptor);
#else
    ::close(descriptor);
#endif
    descriptor = -1;
}

// The file a chain of symbolic links ends at, even when it does not exist yet.
fs::path followLinks(fs::path target) {
    std::error_code error;
    for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(target, error)); ++hop) {
        const fs::path next = fs::read_symlink(target, error);
        if (error) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string &target, bool keepOpen) : displayName_(target), target_(utf8Path(target)) {
    // The system follows the links, magic ones such as /dev/stdout included;
    // the name as given reaches a device or FIFO again when it is opened.
    std::error_code error;
    const fs::file_status status = fs::status(target_, error);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) return;  // in place
    if (fs::is_regular_file(status)) keptPermissions_ = status.permissions();
    target_ = followLinks(target_);

    // Same folder as the target, so that the rename never crosses file systems;
    // a short name of its own, so that a long target name cannot make it too long.
    std::random_device entropy;
    std::mt19937 random(entropy());
    const SignalHold hold;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            target_.parent_path() / (".psdtool-" + std::to_string(random() % 1000000000u) + ".tmp");
        errno = 0;
        descriptor_ = createExclusively(candidate);
        if (descriptor_ >= 0) {
            temporary_ = candidate;
            signalSlot_ = rememberTemporary(utf8Name(temporary_));
            if (!keepOpen) closeDescriptor(descriptor_);
            return;
        }
        if (errno != EEXIST)
            throw fileError(displayName_, std::string("cannot create a file beside it: ") + std::strerror(errno));
    }
    throw fileError(displayName_, "cannot find a free temporary name beside it");
}

ReplacingFile::~ReplacingFile() {
    closeDescriptor(descriptor_);
    if (committed_ || inPlace()) return;
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    forgetTemporary(signalSlot_);
}

std::string ReplacingFile::temporaryName() const { return utf8Name(inPlace() ? target_ : temporary_); }

std::FILE *ReplacingFile::takeStream() {
    if (descriptor_ < 0) return nullptr;
#if defined(_WIN32)
    std::FILE *stream = _fdopen(descriptor_, "wb");
#else
    std::FILE *stream = fdopen(descriptor_, "wb");
#endif
    if (stream != nullptr) descriptor_ = -1;
    return stream;
}

void ReplacingFile::commit() {
    if (inPlace()) return;
    std::error_code error;
    if (keptPermissions_) fs::permissions(temporary_, *keptPermissions_, fs::perm_options::replace, error);
    fs::rename(temporary_, target_, error);
    if (error) throw fileError(displayName_, "cannot replace it: " + error.message());
    forgetTemporary(signalSlot_);
    committed_ = true;
}

}  // namespace psdtool
