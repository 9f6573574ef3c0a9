// libFuzzer's mutations, then (three times in four) every chunk's CRC-32 made
// right again: otherwise nearly every mutant stops at the first CRC check and
// the decoder behind it is never reached. Linked only into the fuzzer.
#include <cstddef>
#include <cstdint>
#include <zlib.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

static uint32_t bigEndian(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

static void mendChunkChecksums(uint8_t *data, size_t size) {
    size_t at = 8;  // after the signature
    while (at + 12 <= size) {
        const uint32_t length = bigEndian(data + at);
        if (length > size - at - 12) return;
        const uLong crc = crc32(0, data + at + 4, static_cast<uInt>(length + 4));
        uint8_t *stored = data + at + 8 + length;
        for (int k = 0; k < 4; ++k) stored[k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
        at += 12 + size_t{length};
    }
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 4 != 0) mendChunkChecksums(data, size);
    return size;
}
