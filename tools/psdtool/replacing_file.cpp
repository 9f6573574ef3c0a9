#include "replacing_file.h"

#include <cerrno>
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

#include "signal_cleanup.h"
#include "tool_error.h"

namespace psdtool {

namespace fs = std::filesystem;

namespace {

// Creates `name` only if nothing, not even a dangling link, has it; the open
// never follows a link planted there. False with errno EEXIST when taken.
bool createExclusively(const fs::path &name) {
#if defined(_WIN32)
    const int fd = _wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return false;
    _close(fd);
#else
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
#endif
    return true;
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

ReplacingFile::ReplacingFile(const std::string &target) : displayName_(target), target_(followLinks(target)) {
    std::error_code error;
    const fs::file_status status = fs::status(target_, error);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) return;  // in place
    if (fs::is_regular_file(status)) keptPermissions_ = status.permissions();

    // Same folder as the target, so that the rename never crosses file systems;
    // a short name of its own, so that a long target name cannot make it too long.
    std::random_device entropy;
    std::mt19937 random(entropy());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            target_.parent_path() / (".psdtool-" + std::to_string(random() % 1000000000u) + ".tmp");
        errno = 0;
        if (createExclusively(candidate)) {
            temporary_ = candidate;
            signalSlot_ = rememberTemporary(temporary_.string());
            return;
        }
        if (errno != EEXIST)
            throw fileError(displayName_, std::string("cannot create a file beside it: ") + std::strerror(errno));
    }
    throw fileError(displayName_, "cannot find a free temporary name beside it");
}

ReplacingFile::~ReplacingFile() {
    if (committed_ || inPlace()) return;
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    forgetTemporary(signalSlot_);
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
