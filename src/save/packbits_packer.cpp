#include "save/packbits_packer.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint64_t LOW_SEVEN_BITS = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;
constexpr uint64_t EVERY_BYTE = 0x0101010101010101ull;

uint64_t load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// High bit of each byte of v that is not zero, with no carry between bytes
// (the usual subtract-and-mask trick flags false zeros above a true one).
uint64_t nonZeroBytes(uint64_t v) { return (((v & LOW_SEVEN_BITS) + LOW_SEVEN_BITS) | v) & HIGH_BITS; }

// Memory index (0..7) of the first flagged byte of a loaded word; mask != 0.
unsigned firstFlaggedByte(uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<unsigned>(std::countr_zero(mask)) / 8;
    } else {
        return static_cast<unsigned>(std::countl_zero(mask)) / 8;
    }
}

// The first position j >= i where three equal bytes begin, or n. Eight
// positions per step: byte k of (a ^ b) | (b ^ c) is zero exactly when bytes
// j + k, j + k + 1 and j + k + 2 are equal.
uint32_t findRunStart(const uint8_t *row, uint32_t i, uint32_t n) {
    uint32_t j = i;
    while (n >= 10 && j <= n - 10) {
        const uint64_t a = load64(row + j), b = load64(row + j + 1), c = load64(row + j + 2);
        const uint64_t equalMask = ~nonZeroBytes((a ^ b) | (b ^ c)) & HIGH_BITS;
        if (equalMask != 0) return j + firstFlaggedByte(equalMask);
        j += 8;
    }
    for (; j + 2 < n; ++j) {
        if (row[j] == row[j + 1] && row[j] == row[j + 2]) return j;
    }
    return n;
}

// One past the last byte of the run that starts at j, at most PACKBITS_MAX_RUN long.
uint32_t findRunEnd(const uint8_t *row, uint32_t j, uint32_t n) {
    const uint32_t limit = n - j > PACKBITS_MAX_RUN ? j + PACKBITS_MAX_RUN : n;
    const uint64_t pattern = EVERY_BYTE * row[j];
    uint32_t k = j + 1;
    while (limit - k >= 8) {
        const uint64_t differing = nonZeroBytes(load64(row + k) ^ pattern);
        if (differing != 0) return k + firstFlaggedByte(differing);
        k += 8;
    }
    while (k < limit && row[k] == row[j]) ++k;
    return k;
}

uint32_t emitLiterals(const uint8_t *bytes, uint32_t count, uint8_t *out) {
    uint32_t length = 0;
    while (count > 0) {
        const uint32_t take = count < PACKBITS_MAX_LITERAL ? count : PACKBITS_MAX_LITERAL;
        out[length] = static_cast<uint8_t>(take - 1);
        std::memcpy(out + length + 1, bytes, take);
        length += take + 1;
        bytes += take;
        count -= take;
    }
    return length;
}

}  // namespace

// Same packets as a byte-by-byte packer that keeps up to 127 pending literals
// and starts a run wherever three equal bytes begin: the literals between two
// runs go out in packets of 127 and a remainder, each run is cut at 127 bytes.
uint32_t packBitsRow(const uint8_t *row, uint32_t n, uint8_t *out) {
    uint32_t length = 0;
    uint32_t i = 0;
    while (i < n) {
        const uint32_t runStart = findRunStart(row, i, n);
        length += emitLiterals(row + i, runStart - i, out + length);
        if (runStart == n) break;
        const uint32_t runEnd = findRunEnd(row, runStart, n);
        out[length] = static_cast<uint8_t>(257 - (runEnd - runStart));
        out[length + 1] = row[runStart];
        length += 2;
        i = runEnd;
    }
    return length;
}
