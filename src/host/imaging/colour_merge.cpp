// hostColorMerge: 8-bit planes into one 24-bit bitmap.
#include <cstring>

#include "byte_shuffles.h"
#include "host/host_imaging.h"
#include "host/host_ledger.h"
#include "kernel/bitmap_layout.h"

namespace {

using namespace host;

// Plane 0 sets the size: the result is made from its width and height, and mergeRows indexes the
// other planes with those same bounds, so a smaller plane would be read past its end. The first
// pass checks plane 0 itself before any other plane is compared with it.
bool planesFit(HostBitmap *const *planes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const HostBitmap *plane = planes[i];
        if (!hasPixels(plane) || plane->bitsPerPixel != 8 || plane->width != planes[0]->width ||
            plane->height != planes[0]->height) {
            return false;
        }
    }
    return true;
}

// Worked in 32-bit signed arithmetic so that heavy ink plus black goes negative and clamps to 0
// instead of wrapping: ink 100 with black 50 gives 105, ink 200 with black 100 gives -45 and so 0.
uint8_t inkLeft(int32_t ink, int32_t black) {
    int32_t value = 255 - ink - black;
    return static_cast<uint8_t>(value < 0 ? 0 : value);
}

// Each pixel is stored as one 4-byte word whose last byte the next pixel
// overwrites; the last pixel of a row goes byte by byte. The planes are
// storage apart from the result, so nothing aliases.
void interleaveWords(uint8_t *__restrict out, const uint8_t *__restrict red, const uint8_t *__restrict green,
                     const uint8_t *__restrict blue, int32_t from, int32_t width) {
    int32_t x = from;
    // Stops one pixel early because the store covers bytes 3x to 3x + 3, and for the last pixel
    // the fourth byte would lie beyond the row's 3 * width pixel bytes.
    for (; x + 1 < width; ++x) {
        const uint32_t word = static_cast<uint32_t>(red[x]) | static_cast<uint32_t>(green[x]) << 8 |
                              static_cast<uint32_t>(blue[x]) << 16;
        uint8_t bytes[4];
        bytes[0] = static_cast<uint8_t>(word);
        bytes[1] = static_cast<uint8_t>(word >> 8);
        bytes[2] = static_cast<uint8_t>(word >> 16);
        bytes[3] = 0;
        std::memcpy(out + 3 * x, bytes, 4);
    }
    for (; x < width; ++x) {
        out[3 * x] = red[x];
        out[3 * x + 1] = green[x];
        out[3 * x + 2] = blue[x];
    }
}

#if defined(HOST_BYTE_SHUFFLES)
// Sixteen pixels a step with byte shuffles, where the processor has them:
// output byte j of a 48-byte block takes byte j / 3 of plane j % 3.
__attribute__((target("ssse3"))) int32_t interleaveShuffled(uint8_t *out, const uint8_t *red, const uint8_t *green,
                                                            const uint8_t *blue, int32_t width) {
    alignas(16) int8_t masks[3][3][16];
    for (int part = 0; part < 3; ++part)
        for (int plane = 0; plane < 3; ++plane)
            for (int j = 0; j < 16; ++j) {
                const int at = 16 * part + j;
                // An index of -128 has its top bit set, which makes the shuffle write 0, so OR-ing
                // the three planes' results leaves one plane's byte in each place. Part 1, j = 0
                // is output byte 16: 16 % 3 = 1 picks green and 16 / 3 = 5 its sixth byte.
                masks[part][plane][j] = static_cast<int8_t>(at % 3 == plane ? at / 3 : -128);
            }
    __m128i m[3][3];
    for (int part = 0; part < 3; ++part)
        for (int plane = 0; plane < 3; ++plane)
            m[part][plane] = _mm_load_si128(reinterpret_cast<const __m128i *>(masks[part][plane]));
    int32_t x = 0;
    // Takes whole blocks only, so neither loads nor stores pass the end of the row: width 40 runs
    // two steps and returns 32, leaving 8 pixels to the caller.
    for (; x + 16 <= width; x += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(red + x));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i *>(green + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(blue + x));
        for (int part = 0; part < 3; ++part) {
            const __m128i bytes =
                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, m[part][0]), _mm_shuffle_epi8(g, m[part][1])),
                             _mm_shuffle_epi8(b, m[part][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 3 * x + 16 * part), bytes);
        }
    }
    return x;
}
#endif

void interleaveRgb(uint8_t *out, const uint8_t *red, const uint8_t *green, const uint8_t *blue, int32_t width) {
    int32_t done = 0;
#if defined(HOST_BYTE_SHUFFLES)
    // The count of finished pixels is where interleaveWords resumes; it stays 0 without shuffles,
    // and the word loop then does the whole row.
    if (hasByteShuffles()) done = interleaveShuffled(out, red, green, blue, width);
#endif
    interleaveWords(out, red, green, blue, done, width);
}

void mergeRows(HostBitmap &result, HostBitmap *const *planes, int32_t kind) {
    for (int32_t y = 0; y < result.height; ++y) {
        uint8_t *out = rowAt(result, y);
        if (kind == HOST_MERGE_RGB) {
            interleaveRgb(out, rowAt(*planes[0], y), rowAt(*planes[1], y), rowAt(*planes[2], y), result.width);
        } else {
            // The planes arrive in the order yellow, magenta, cyan, black, while the output bytes
            // are red, green, blue, so cyan (plane 2) feeds byte 0 and yellow (plane 0) byte 2.
            const uint8_t *yellow = rowAt(*planes[0], y), *magenta = rowAt(*planes[1], y),
                          *cyan = rowAt(*planes[2], y), *black = rowAt(*planes[3], y);
            for (int32_t x = 0; x < result.width; ++x) {
                out[3 * x] = inkLeft(cyan[x], black[x]);
                out[3 * x + 1] = inkLeft(magenta[x], black[x]);
                out[3 * x + 2] = inkLeft(yellow[x], black[x]);
            }
        }
    }
}

}  // namespace

// Builds the result in a local record and writes destination only at the end: the finished bitmap,
// or a cleared record on failure. What destination held before is overwritten without being freed.
HOST_API int32_t FLT_CALL hostColorMerge(HostBitmap *destination, HostBitmap *const *planes, int32_t kind) {
    if (destination == nullptr) return HOST_FAILED;
    int32_t count = kind == HOST_MERGE_RGB ? 3 : kind == HOST_MERGE_YMCK ? 4 : 0;
    HostBitmap result;
    std::memset(&result, 0, sizeof result);
    // The order matters: an unknown kind (count 0) or null array stops before any plane is read,
    // and refused arguments are not counted as an operation. Any non-zero fault answer, the short
    // one included, fails the merge.
    if (count == 0 || planes == nullptr || !planesFit(planes, count) || hostFaultCount(HOST_FAULT_BITMAP) != 0 ||
        hostBitmapInit(&result, planes[0]->width, planes[0]->height, 24) != HOST_OK ||
        hostBitmapAllocate(&result, planes[0]->memoryKind) != HOST_OK) {
        std::memset(destination, 0, sizeof *destination);
        return HOST_FAILED;
    }
    result.orientation = planes[0]->orientation;
    result.orientationFlags = planes[0]->orientationFlags;
    result.xResolution = planes[0]->xResolution;
    result.yResolution = planes[0]->yResolution;
    mergeRows(result, planes, kind);
    *destination = result;
    return HOST_OK;
}
