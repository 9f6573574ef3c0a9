#include "load/cmyk_conversion.h"

namespace {

// ink + black - 255 limited to 0 .. 255: with inverted samples this is the
// light left once the ink and the black are both taken out. Two samples of
// at most 255 never sum above 510, so only the lower limit can apply.
inline uint8_t inkToLight(int32_t ink, int32_t black) {
    int32_t v = ink + black - 255;
    return static_cast<uint8_t>(v < 0 ? 0 : v);
}

}  // namespace

void convertCmykRow(uint8_t *row, uint32_t pixelCount, bool fifthChannel) {
    // Output pixels are one byte narrower than input pixels, so writing from the
    // first pixel on never overtakes input not yet read.
    const uint32_t in = fifthChannel ? 5 : 4;
    const uint32_t out = fifthChannel ? 4 : 3;
    const uint8_t *from = row;
    uint8_t *to = row;
    for (uint32_t i = 0; i < pixelCount; ++i, from += in, to += out) {
        int32_t c = from[0], m = from[1], y = from[2], k = from[3];
        uint8_t extra = fifthChannel ? from[4] : 0;
        to[0] = inkToLight(c, k);
        to[1] = inkToLight(m, k);
        to[2] = inkToLight(y, k);
        if (fifthChannel) to[3] = extra;
    }
}
