// Reads one big-endian field from the file's current position; a short read
// gives FLT_READ_FAILED and leaves the output untouched.
#pragma once

#include <cstdint>

#include "filter/host_io.h"
#include "psd/big_endian.h"

inline int32_t psdReadU16(int32_t file, uint16_t *value) {
    uint8_t bytes[2];
    int32_t status = readExact(file, bytes, sizeof bytes);
    if (status == FLT_SUCCESS) *value = psdGet16(bytes);
    return status;
}

inline int32_t psdReadS16(int32_t file, int16_t *value) {
    uint8_t bytes[2];
    int32_t status = readExact(file, bytes, sizeof bytes);
    if (status == FLT_SUCCESS) *value = psdGetS16(bytes);
    return status;
}

inline int32_t psdReadU32(int32_t file, uint32_t *value) {
    uint8_t bytes[4];
    int32_t status = readExact(file, bytes, sizeof bytes);
    if (status == FLT_SUCCESS) *value = psdGet32(bytes);
    return status;
}

// Reads a section's 4-byte length and moves past the section.
inline int32_t psdSkipSection(int32_t file) {
    uint32_t length = 0;
    int32_t status = psdReadU32(file, &length);
    if (status == FLT_SUCCESS) skipForward(file, length);
    return status;
}
