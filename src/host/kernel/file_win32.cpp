// Windows files: CreateFileW, positioned ReadFile and WriteFile (an OVERLAPPED
// offset on a synchronous handle), GetFileSizeEx, CloseHandle.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "file_platform.h"

namespace host::platform {
namespace {

HANDLE handleOf(NativeFile file) { return reinterpret_cast<HANDLE>(file); }

// One transfer's size: ReadFile and WriteFile count in 32 bits.
constexpr size_t kMaxTransfer = 1u << 30;

OVERLAPPED at(int64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return where;
}

// The name as UTF-16; empty when it is not valid UTF-8.
std::wstring wideName(const char *name) {
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide.data(), length) != length) return {};
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

DWORD disposition(OpenMode mode) {
    if (mode.create) return mode.truncate ? CREATE_ALWAYS : OPEN_ALWAYS;
    return mode.truncate ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

}  // namespace

bool openFile(const char *name, OpenMode mode, NativeFile &file) {
    DWORD access = GENERIC_READ | (mode.readWrite ? GENERIC_WRITE : 0);
    // Shared as freely as a POSIX file: others may read, write, rename or
    // delete it while it is open.
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle;
    std::wstring wide = wideName(name);
    if (!wide.empty()) {
        handle = CreateFileW(wide.c_str(), access, share, nullptr, disposition(mode), FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        // Not UTF-8: a name in the system's code page, as older hosts pass them.
        handle = CreateFileA(name, access, share, nullptr, disposition(mode), FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return false;
    }
    file = reinterpret_cast<NativeFile>(handle);
    return true;
}

int64_t fileSize(NativeFile file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(file), &size)) return -1;
    return static_cast<int64_t>(size.QuadPart);
}

int64_t readAt(NativeFile file, void *buffer, size_t count, int64_t offset) {
    size_t done = 0;
    while (done < count) {
        DWORD wanted = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
        OVERLAPPED where = at(offset + static_cast<int64_t>(done));
        DWORD got = 0;
        if (!ReadFile(handleOf(file), static_cast<char *>(buffer) + done, wanted, &got, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

int64_t writeAt(NativeFile file, const void *buffer, size_t count, int64_t offset) {
    size_t done = 0;
    while (done < count) {
        DWORD wanted = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
        OVERLAPPED where = at(offset + static_cast<int64_t>(done));
        DWORD put = 0;
        if (!WriteFile(handleOf(file), static_cast<const char *>(buffer) + done, wanted, &put, &where) || put == 0)
            return -1;
        done += put;
    }
    return static_cast<int64_t>(done);
}

bool closeFile(NativeFile file) { return CloseHandle(handleOf(file)) != 0; }

}  // namespace host::platform
