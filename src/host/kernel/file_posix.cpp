// POSIX files: open, pread, pwrite, fstat, close.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_platform.h"

namespace host::platform {

// Implements the kernel's file operations on POSIX descriptors, carried in NativeFile as plain
// integers. Transfers name their own offset, so no call depends on a shared file position, and
// they loop until the count is met, the file ends or the system fails.
bool openFile(const char *name, OpenMode mode, NativeFile &file) {
    int flags = (mode.readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (mode.create) flags |= O_CREAT;
    if (mode.truncate) flags |= O_TRUNC;
    int fd;
    do {
        fd = ::open(name, flags, 0666);  // less the umask
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat info {};
    // A read-only open succeeds on a directory too, so those are turned away here.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return false;
    }
    file = fd;
    return true;
}

int64_t fileSize(NativeFile file) {
    struct stat info {};
    if (::fstat(static_cast<int>(file), &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

int64_t readAt(NativeFile file, void *buffer, size_t count, int64_t offset) {
    size_t done = 0;
    while (done < count) {
        // A partial read resumes behind what arrived: after 300 of 1000 bytes the next call asks
        // for 700 at offset + 300.
        ssize_t got = ::pread(static_cast<int>(file), static_cast<char *>(buffer) + done, count - done,
                              static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

int64_t writeAt(NativeFile file, const void *buffer, size_t count, int64_t offset) {
    size_t done = 0;
    while (done < count) {
        ssize_t put = ::pwrite(static_cast<int>(file), static_cast<const char *>(buffer) + done, count - done,
                               static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (put < 0 && errno == EINTR) continue;
        // A write that makes no progress counts as failure, or the loop might never end.
        if (put <= 0) return -1;
        done += static_cast<size_t>(put);
    }
    return static_cast<int64_t>(done);
}

bool closeFile(NativeFile file) { return ::close(static_cast<int>(file)) == 0; }

}  // namespace host::platform
