// PNG chunks as bytes: length, type, data and the CRC-32 of type and data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace psdtool {

inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void putBigEndian32(uint8_t *at, uint32_t value);
void appendBigEndian32(std::vector<uint8_t> &bytes, uint32_t value);

// Clears `chunk` and writes the length's room and `type`; data goes after.
void startChunk(std::vector<uint8_t> &chunk, const char (&type)[5]);
// Fills in the length and appends the CRC. Throws std::length_error for data
// past the format's 2^31 - 1 bytes.
void sealChunk(std::vector<uint8_t> &chunk);

}  // namespace psdtool
