/*
 * Builds a chunk in one growing buffer: startChunk leaves four bytes for the length, the caller
 * appends data, and sealChunk completes it.
 */
#include "formats/png_chunks.h"

#include <libdeflate.h>

#include <stdexcept>

namespace psdtool {

void putBigEndian32(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

void appendBigEndian32(std::vector<uint8_t> &bytes, uint32_t value) {
    uint8_t word[4];
    putBigEndian32(word, value);
    bytes.insert(bytes.end(), word, word + 4);
}

void startChunk(std::vector<uint8_t> &chunk, const char (&type)[5]) {
    chunk.assign(4, 0);
    chunk.insert(chunk.end(), type, type + 4);
}

void sealChunk(std::vector<uint8_t> &chunk) {
    // Needs startChunk's 8 bytes: with 10 data bytes the size is 18, 10 is stored as the length,
    // and the CRC covers 14 bytes from the type on.
    const size_t data = chunk.size() - 8;
    if (data > 0x7fffffffu) throw std::length_error("PNG chunk of more than 2^31 - 1 bytes");
    putBigEndian32(chunk.data(), static_cast<uint32_t>(data));
    appendBigEndian32(chunk, libdeflate_crc32(0, chunk.data() + 4, chunk.size() - 4));
}

}  // namespace psdtool
