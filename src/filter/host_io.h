// The seam between the filter and the host kernel's files: exact reads and
// writes that turn a short transfer into the filter's status code.
#pragma once

#include <cstdint>

#include "host/host_kernel.h"
#include "psdfilter.h"

// Reads exactly count bytes; FLT_READ_FAILED when fewer arrive.
inline int32_t readExact(int32_t file, void *buffer, uint32_t count) {
    if (count > INT32_MAX) return FLT_READ_FAILED;
    int32_t got = hostFileRead(file, buffer, static_cast<int32_t>(count));
    return got == static_cast<int32_t>(count) ? FLT_SUCCESS : FLT_READ_FAILED;
}

// Writes exactly count bytes; FLT_WRITE_FAILED when fewer are taken.
inline int32_t writeExact(int32_t file, const void *buffer, uint32_t count) {
    if (count > INT32_MAX) return FLT_WRITE_FAILED;
    int32_t put = hostFileWrite(file, buffer, static_cast<int32_t>(count));
    return put == static_cast<int32_t>(count) ? FLT_SUCCESS : FLT_WRITE_FAILED;
}

// Moves forward by an unsigned 32-bit length. A target a 32-bit signed seek cannot
// reach parks the file at its largest position, so the next read comes up short
// instead of landing somewhere earlier in the file.
inline void skipForward(int32_t file, uint32_t length) {
    if (length == 0) return;
    if (length > INT32_MAX || hostFileSeek(file, static_cast<int32_t>(length), HOST_SEEK_CUR) < 0) {
        hostFileSeek(file, INT32_MAX, HOST_SEEK_SET);
    }
}

// Seeks to an absolute unsigned 32-bit position, with the same rule.
inline int32_t seekTo(int32_t file, uint32_t position) {
    return hostFileSeek(file, position <= INT32_MAX ? static_cast<int32_t>(position) : INT32_MAX, HOST_SEEK_SET);
}

// Seeks to base + length, a target that may lie beyond 32 bits; the same rule.
inline int32_t seekPast(int32_t file, uint32_t base, uint32_t length) {
    uint64_t target = static_cast<uint64_t>(base) + length;
    return hostFileSeek(file, target <= INT32_MAX ? static_cast<int32_t>(target) : INT32_MAX, HOST_SEEK_SET);
}

inline int32_t tellPosition(int32_t file) { return hostFileSeek(file, 0, HOST_SEEK_CUR); }
