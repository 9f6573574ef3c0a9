// The operating system's files, as the kernel needs them: positional reads
// and writes on a native handle. One implementation per system
// (file_posix.cpp, file_win32.cpp); everything above it is portable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::platform {

using NativeFile = intptr_t;

struct OpenMode {
    bool readWrite;  // else read-only
    bool create;     // create when missing, with ordinary user permissions
    bool truncate;   // cut to length 0
};

// Opens name (UTF-8); false when the system refuses.
bool openFile(const char *name, OpenMode mode, NativeFile &file);
// Bytes in the file, or -1.
int64_t fileSize(NativeFile file);
// Bytes read at offset (fewer at the end of the file), or -1. Retries
// interrupted and partial transfers until done or at the end.
int64_t readAt(NativeFile file, void *buffer, size_t count, int64_t offset);
// Bytes written at offset (all of them unless the system fails), or -1.
int64_t writeAt(NativeFile file, const void *buffer, size_t count, int64_t offset);
// Closes; false when the system reports an error.
bool closeFile(NativeFile file);

}  // namespace host::platform
