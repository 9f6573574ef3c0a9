// PackBits packing of one plane row, as the composite image data stores it.
#pragma once

#include <cstdint>

// Literal packets hold 1 to 127 bytes, run packets 3 to 127 equal bytes, so
// the count bytes 0x7F, 0x80 and 0x81 never occur.
inline constexpr uint32_t PACKBITS_MAX_LITERAL = 127;
inline constexpr uint32_t PACKBITS_MAX_RUN = 127;

// Most bytes an n-byte row can pack into: every 127 literals cost one count byte.
inline constexpr uint64_t packBitsBound(uint32_t n) { return static_cast<uint64_t>(n) + n / 127 + 1; }

// Packs the n bytes of row into out, which holds at least packBitsBound(n)
// bytes; returns the packed length. Two equal bytes stay inside a literal
// packet; three or more start a run.
uint32_t packBitsRow(const uint8_t *row, uint32_t n, uint8_t *out);
