#include "load/unpack_bits.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Most literals and runs of photo-like rows are a few bytes long, so when the
// coded bytes and the row both have room, a fixed-size block is copied or
// filled instead of the exact count. The extra bytes land inside the row past
// the decoded part, where the next run or the final clearing overwrites them.
constexpr uint32_t kBlock = 16;

void fillBlock(uint8_t *place, uint8_t value) {
    uint8_t block[kBlock];
    std::memset(block, value, kBlock);
    std::memcpy(place, block, kBlock);
}

#if defined(__SSE2__)
// Photo rows mix literals and runs at random, so while every literal or run
// fits (129 coded bytes readable, 144 row bytes writable) both kinds become
// the same sequence of 16-byte stores, chosen without a branch; the first
// kChunks stores are made whatever the length, as most are that short.
constexpr uint32_t kChunks = 4;

void unpackWholeRuns(const uint8_t *coded, uint32_t codedCount, uint8_t *destination, uint32_t rowLength,
                     uint32_t &in, uint32_t &out) {
    while (codedCount - in >= 129 && rowLength - out >= 144) {
        const uint32_t header = coded[in];
        const bool literal = header < 128;
        const uint32_t k = literal ? header + 1 : 257 - header;
        const uint8_t *from = coded + in + 1;
        uint8_t *to = destination + out;
        const __m128i repeated = _mm_set1_epi8(static_cast<char>(from[0]));
        const __m128i choose = _mm_set1_epi8(literal ? static_cast<char>(-1) : 0);
        auto chunk = [&](uint32_t j) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 16 * j));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 16 * j),
                             _mm_or_si128(_mm_and_si128(choose, bytes), _mm_andnot_si128(choose, repeated)));
        };
        for (uint32_t j = 0; j < kChunks; ++j) chunk(j);
        // Longer literals copy the rest at once; a run of 129 would read past
        // the 129 bytes here, so longer runs store the repeated value alone.
        if (k > 16 * kChunks) {
            if (literal) {
                std::memcpy(to + 16 * kChunks, from + 16 * kChunks, k - 16 * kChunks);
            } else {
                for (uint32_t j = kChunks; 16 * j < k; ++j)
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 16 * j), repeated);
            }
        }
        in += 1 + (literal ? k : 1);
        out += k;
    }
}
#endif

uint32_t unpackContiguous(const uint8_t *coded, uint32_t codedCount, uint8_t *destination, uint32_t rowLength) {
    uint32_t in = 0, out = 0;
    while (out < rowLength && in < codedCount) {
#if defined(__SSE2__)
        unpackWholeRuns(coded, codedCount, destination, rowLength, in, out);
        if (out >= rowLength || in >= codedCount) break;
#endif
        const uint32_t header = coded[in++];
        const uint32_t missing = rowLength - out;
        const uint32_t available = codedCount - in;
        if (header < 128) {
            uint32_t k = header + 1;
            if (k <= kBlock && available >= kBlock && missing >= kBlock) {
                std::memcpy(destination + out, coded + in, kBlock);
            } else if (k <= 2 * kBlock && available >= 2 * kBlock && missing >= 2 * kBlock) {
                std::memcpy(destination + out, coded + in, 2 * kBlock);
            } else {
                if (k > missing) k = missing;
                if (k > available) k = available;
                std::memcpy(destination + out, coded + in, k);
            }
            in += k;
            out += k;
        } else {
            if (available == 0) break;  // a run whose value byte is missing
            uint32_t k = 257 - header;
            const uint8_t value = coded[in++];
            if (k <= kBlock && missing >= kBlock) {
                fillBlock(destination + out, value);
            } else {
                if (k > missing) k = missing;
                std::memset(destination + out, value, k);
            }
            out += k;
        }
    }
    if (out < rowLength) std::memset(destination + out, 0, rowLength - out);
    return out;
}

// The strides a colour row uses get their own copy of the loop, so that the
// compiler knows the step; kStride 0 takes the step from `stride`.
template <uint32_t kStride>
uint32_t unpackStrided(const uint8_t *coded, uint32_t codedCount, uint8_t *destination, uint32_t stride,
                       uint32_t rowLength) {
    const size_t step = kStride != 0 ? kStride : stride;
    uint32_t in = 0, out = 0;
    uint8_t *place = destination;
    while (out < rowLength && in < codedCount) {
        uint32_t header = coded[in++];
        uint32_t missing = rowLength - out;
        if (header < 128) {
            uint32_t k = header + 1 < missing ? header + 1 : missing;
            uint32_t available = codedCount - in;
            if (k > available) k = available;
            const uint8_t *from = coded + in;
            for (uint32_t i = 0; i < k; ++i, place += step) *place = from[i];
            in += k;
            out += k;
        } else {
            if (in == codedCount) break;  // a run whose value byte is missing
            uint32_t k = 257 - header < missing ? 257 - header : missing;
            uint8_t value = coded[in++];
            for (uint32_t i = 0; i < k; ++i, place += step) *place = value;
            out += k;
        }
    }
    const uint32_t produced = out;
    for (; out < rowLength; ++out, place += step) *place = 0;
    return produced;
}

}  // namespace

uint32_t unpackBitsRow(const uint8_t *coded, uint32_t codedCount, uint8_t *destination, uint32_t stride,
                       uint32_t rowLength) {
    switch (stride) {
    case 1: return unpackContiguous(coded, codedCount, destination, rowLength);
    case 3: return unpackStrided<3>(coded, codedCount, destination, stride, rowLength);
    case 4: return unpackStrided<4>(coded, codedCount, destination, stride, rowLength);
    default: return unpackStrided<0>(coded, codedCount, destination, stride, rowLength);
    }
}
