#include "files/temporary_beside.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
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
int createFileExclusively(const fs::path &name) {
#if defined(_WIN32)
    return _wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
}

// mkdir never follows a link at the name either; no one else may enter the folder.
bool createPrivateFolder(const fs::path &name) {
#if defined(_WIN32)
    return _wmkdir(name.c_str()) == 0;
#else
    return ::mkdir(name.c_str(), 0700) == 0;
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

void forget(int &slot) {
    forgetTemporary(slot);
    slot = -1;
}

}  // namespace

TemporaryBeside::TemporaryBeside(const fs::path &target, Kind kind, const std::string &displayName,
                                 std::optional<fs::perms> permissions)
    : permissions_(permissions) {
    // A short name of its own, so that a long target name cannot make it too long.
    // Seeded once: opening the entropy source per file costs more than the file.
    thread_local std::mt19937 random(std::random_device{}());
    const SignalHold hold;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            target.parent_path() / (".psdtool-" + std::to_string(random() % 1000000000u) + ".tmp");
        errno = 0;
        if (kind == Kind::File) {
            descriptor_ = createFileExclusively(candidate);
            if (descriptor_ >= 0) {
                file_ = candidate;
                fileSlot_ = rememberTemporary(utf8Name(file_));
#if !defined(_WIN32)
                // Through the descriptor: the name could be someone else's file by the commit.
                if (permissions_) ::fchmod(descriptor_, static_cast<mode_t>(*permissions_));
                permissions_.reset();
#endif
                return;
            }
        } else if (createPrivateFolder(candidate)) {
            folder_ = candidate;
            file_ = candidate / "output";
            folderSlot_ = rememberTemporary(utf8Name(folder_));
            fileSlot_ = rememberTemporary(utf8Name(file_));
            return;
        }
        if (errno != EEXIST)
            throw fileError(displayName, std::string("cannot create a file beside it: ") + std::strerror(errno));
    }
    throw fileError(displayName, "cannot find a free temporary name beside it");
}

TemporaryBeside::~TemporaryBeside() {
    closeDescriptor(descriptor_);
    std::error_code ignored;
    if (!renamed_) fs::remove(file_, ignored);
    forget(fileSlot_);
    if (!folder_.empty()) fs::remove(folder_, ignored);
    forget(folderSlot_);
}

int TemporaryBeside::takeDescriptor() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

void TemporaryBeside::renameOver(const fs::path &target, const std::string &displayName) {
    std::error_code error;
    // Left to here only for a file inside the private folder, or where there is no fchmod.
    if (permissions_) fs::permissions(file_, *permissions_, fs::perm_options::replace, error);
    fs::rename(file_, target, error);
    if (error) throw fileError(displayName, "cannot replace it: " + error.message());
    renamed_ = true;
    forget(fileSlot_);
    if (folder_.empty()) return;
    fs::remove(folder_, error);
    forget(folderSlot_);
    folder_.clear();
}

}  // namespace psdtool
