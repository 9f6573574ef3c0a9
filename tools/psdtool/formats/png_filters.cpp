#include "formats/png_filters.h"

#include <cstdlib>
#include <cstring>

namespace psdtool {

namespace {

enum FilterType : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// The loops below are written without branches or carried state so that the
// compiler turns them into vector code: encoding reads only original samples.
void sub(size_t pixelBytes, const uint8_t *row, size_t bytes, uint8_t *out) {
    const size_t head = pixelBytes < bytes ? pixelBytes : bytes;
    std::memcpy(out, row, head);
    for (size_t i = head; i < bytes; ++i) out[i] = static_cast<uint8_t>(row[i] - row[i - pixelBytes]);
}

void up(const uint8_t *row, const uint8_t *above, size_t bytes, uint8_t *out) {
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
}

void average(size_t pixelBytes, const uint8_t *row, const uint8_t *above, size_t bytes, uint8_t *out) {
    const size_t head = pixelBytes < bytes ? pixelBytes : bytes;
    for (size_t i = 0; i < head; ++i) out[i] = static_cast<uint8_t>(row[i] - (above[i] >> 1));
    for (size_t i = head; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(row[i] - ((row[i - pixelBytes] + above[i]) >> 1));
}

inline uint8_t paethPredictor(int left, int up, int upLeft) {
    const int pa = std::abs(up - upLeft);
    const int pb = std::abs(left - upLeft);
    const int pc = std::abs(left + up - 2 * upLeft);
    const int notLeft = pb <= pc ? up : upLeft;
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? left : notLeft);
}

void paeth(size_t pixelBytes, const uint8_t *row, const uint8_t *above, size_t bytes, uint8_t *out) {
    const size_t head = pixelBytes < bytes ? pixelBytes : bytes;
    // With no pixel to the left the predictor is the one above.
    for (size_t i = 0; i < head; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
    for (size_t i = head; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(row[i] - paethPredictor(row[i - pixelBytes], above[i], above[i - pixelBytes]));
}

// The residuals read as signed bytes, summed by magnitude: small residuals
// deflate well.
uint64_t cost(const uint8_t *residuals, size_t bytes) {
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum += static_cast<uint8_t>(std::abs(static_cast<int8_t>(residuals[i])));
    return sum;
}

}  // namespace

void filterRow(PngFilterChoice choice, size_t pixelBytes, const uint8_t *row, const uint8_t *above, size_t bytes,
               uint8_t *out, uint8_t *scratch) {
    switch (choice) {
    case PngFilterChoice::None:
        out[0] = kNone;
        std::memcpy(out + 1, row, bytes);
        return;
    case PngFilterChoice::Sub:
        out[0] = kSub;
        sub(pixelBytes, row, bytes, out + 1);
        return;
    case PngFilterChoice::Adaptive: break;
    }
    // Each candidate is made in its own row; the cheapest is copied out. The
    // samples themselves (None) are the first candidate, so ties keep them.
    uint8_t *const candidates[4] = {scratch, scratch + (bytes + 1), scratch + 2 * (bytes + 1),
                                    scratch + 3 * (bytes + 1)};
    sub(pixelBytes, row, bytes, candidates[0] + 1);
    up(row, above, bytes, candidates[1] + 1);
    average(pixelBytes, row, above, bytes, candidates[2] + 1);
    paeth(pixelBytes, row, above, bytes, candidates[3] + 1);
    uint64_t best = cost(row, bytes);
    int chosen = -1;
    for (int k = 0; k < 4; ++k) {
        const uint64_t c = cost(candidates[k] + 1, bytes);
        if (c < best) {
            best = c;
            chosen = k;
        }
    }
    if (chosen < 0) {
        out[0] = kNone;
        std::memcpy(out + 1, row, bytes);
    } else {
        out[0] = static_cast<uint8_t>(kSub + chosen);
        std::memcpy(out + 1, candidates[chosen] + 1, bytes);
    }
}

}  // namespace psdtool
