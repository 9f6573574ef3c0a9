// CMYK samples as PSD stores them (inverted: 0 full ink, 255 no ink) to RGB.
#pragma once

#include <cstdint>

// Converts, in place, pixelCount pixels of 4 bytes (c, m, y, k), or 5 with the
// fifth channel, at the start of row into pixels of 3 bytes (red, green, blue),
// or 4 with the fifth channel copied unchanged after them.
void convertCmykRow(uint8_t *row, uint32_t pixelCount, bool fifthChannel);
