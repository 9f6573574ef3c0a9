/*
 * Rebuilds one PNG row in place: unfilterRow splits off the type byte and picks the template
 * instance for the pixel size, and unfilter then picks the loop for the type. No state is kept
 * between calls, so rows must come top to bottom, each with its finished predecessor.
 */
#include "formats/png_unfilter.h"

#include <cstdlib>

namespace psdtool {

namespace {

// Each pixel depends on the one rebuilt before it; a fixed pixel size lets
// the compiler keep the previous pixel in registers.
template <size_t N>
void unSub(uint8_t *s, size_t bytes) {
    // Starts at N because the first pixel has no left neighbour and is stored as is.
    for (size_t i = N; i < bytes; ++i) s[i] = static_cast<uint8_t>(s[i] + s[i - N]);
}

void unUp(uint8_t *s, const uint8_t *above, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) s[i] = static_cast<uint8_t>(s[i] + above[i]);
}

template <size_t N>
void unAverage(uint8_t *s, const uint8_t *above, size_t bytes) {
    for (size_t i = 0; i < N && i < bytes; ++i) s[i] = static_cast<uint8_t>(s[i] + (above[i] >> 1));
    // The sum is taken as int, keeping its ninth bit: 200 and 100 give 150, not 22.
    for (size_t i = N; i < bytes; ++i) s[i] = static_cast<uint8_t>(s[i] + ((s[i - N] + above[i]) >> 1));
}

template <size_t N>
void unPaeth(uint8_t *s, const uint8_t *above, size_t bytes) {
    for (size_t i = 0; i < N && i < bytes; ++i) s[i] = static_cast<uint8_t>(s[i] + above[i]);
    for (size_t i = N; i < bytes; ++i) {
        const int left = s[i - N], up = above[i], upLeft = above[i - N];
        const int pa = std::abs(up - upLeft), pb = std::abs(left - upLeft), pc = std::abs(left + up - 2 * upLeft);
        // Ties go to left, then up, as in the encoder's paethPredictor; another order would
        // corrupt the row. Left 10, up 20, upLeft 12 give distances 8, 2, 6, so up is taken.
        const int predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
        s[i] = static_cast<uint8_t>(s[i] + predictor);
    }
}

template <size_t N>
bool unfilter(uint8_t type, uint8_t *s, const uint8_t *above, size_t bytes) {
    switch (type) {
    case 0: return true;
    case 1: unSub<N>(s, bytes); return true;
    case 2: unUp(s, above, bytes); return true;
    case 3: unAverage<N>(s, above, bytes); return true;
    case 4: unPaeth<N>(s, above, bytes); return true;
    default: return false;
    }
}

}  // namespace

// `above` points at samples, past that row's type byte. On false the row is unchanged.
bool unfilterRow(uint8_t *row, const uint8_t *above, size_t bytes, size_t pixelBytes) {
    const uint8_t type = row[0];
    uint8_t *const samples = row + 1;
    switch (pixelBytes) {
    case 1: return unfilter<1>(type, samples, above, bytes);
    case 2: return unfilter<2>(type, samples, above, bytes);
    case 3: return unfilter<3>(type, samples, above, bytes);
    case 4: return unfilter<4>(type, samples, above, bytes);
    case 6: return unfilter<6>(type, samples, above, bytes);
    case 8: return unfilter<8>(type, samples, above, bytes);
    default: return false;
    }
}

}  // namespace psdtool
