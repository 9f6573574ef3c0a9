// Big-endian integers: every multi-byte number in a PSD file is stored most
// significant byte first.
#pragma once

#include <cstdint>

inline uint16_t psdGet16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline int16_t psdGetS16(const uint8_t *p) { return static_cast<int16_t>(psdGet16(p)); }
// Each byte is widened to uint32_t before its shift, since a byte of 128 or more moved up 24
// places as an int would reach the sign bit. Bytes 00 00 01 02 give 258.
inline uint32_t psdGet32(const uint8_t *p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline int32_t psdGetS32(const uint8_t *p) { return static_cast<int32_t>(psdGet32(p)); }

// Stores just the low 16 bits of v: 0x12345 is written as 23 45.
inline void psdPut16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void psdPut32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
