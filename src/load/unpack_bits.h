// PackBits decoding of one channel row.
#pragma once

#include <cstdint>

// Decodes codedCount PackBits bytes into rowLength bytes written at
// destination, destination + stride, destination + 2 * stride, ...
// A control byte of 128 is a run of 129 copies; a run or literal longer than
// the bytes still missing is cut to them. Never reads past codedCount bytes:
// when the coded bytes run out first, the rest of the row is written as zero.
// Returns the number of row bytes that came from the coded bytes.
uint32_t unpackBitsRow(const uint8_t *coded, uint32_t codedCount, uint8_t *destination, uint32_t stride,
                       uint32_t rowLength);

// The fewest coded bytes that can give a row of rowLength bytes: a run of 129
// copies takes two. A row's count below it cannot complete the row.
inline uint32_t leastPackedBytes(uint32_t rowLength) { return 2 * (rowLength / 129 + (rowLength % 129 != 0)); }
