#include "load/unpack_bits.h"

#include <cstddef>
#include <cstring>

namespace {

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
            if (step == 1) {
                std::memcpy(place, from, k);
                place += k;
            } else {
                for (uint32_t i = 0; i < k; ++i, place += step) *place = from[i];
            }
            in += k;
            out += k;
        } else {
            if (in == codedCount) break;  // a run whose value byte is missing
            uint32_t k = 257 - header < missing ? 257 - header : missing;
            uint8_t value = coded[in++];
            if (step == 1) {
                std::memset(place, value, k);
                place += k;
            } else {
                for (uint32_t i = 0; i < k; ++i, place += step) *place = value;
            }
            out += k;
        }
    }
    const uint32_t produced = out;
    if (step == 1) {
        if (out < rowLength) std::memset(place, 0, rowLength - out);
    } else {
        for (; out < rowLength; ++out, place += step) *place = 0;
    }
    return produced;
}

}  // namespace

uint32_t unpackBitsRow(const uint8_t *coded, uint32_t codedCount, uint8_t *destination, uint32_t stride,
                       uint32_t rowLength) {
    switch (stride) {
    case 1: return unpackStrided<1>(coded, codedCount, destination, stride, rowLength);
    case 3: return unpackStrided<3>(coded, codedCount, destination, stride, rowLength);
    case 4: return unpackStrided<4>(coded, codedCount, destination, stride, rowLength);
    default: return unpackStrided<0>(coded, codedCount, destination, stride, rowLength);
    }
}
