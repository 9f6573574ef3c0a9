// Interleaving channel rows held one after another into packed pixels.
#pragma once

#include <cstdint>

// Writes pixels pixels of `channels` bytes (3 or 4) to row: byte c of pixel x
// is byte x of plane c, planes lying planeBytes apart from planes on.
void interleaveRow(const uint8_t *planes, uint32_t planeBytes, uint32_t channels, uint32_t pixels, uint8_t *row);

// Writes count bytes to destination, destination + stride, ...
void placeStrided(const uint8_t *from, uint32_t count, uint8_t *destination, uint32_t stride);
