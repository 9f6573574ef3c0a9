// hostColorSeparate: a bitmap of any depth into blue, green and red 8-bit
// planes (palette depths through their palette).
#include <cstring>

#include "byte_shuffles.h"
#include "host/host_imaging.h"
#include "host/host_ledger.h"
#include "kernel/bitmap_layout.h"
#include "kernel/pixel_colour.h"

namespace {

using namespace host;

// Gives one output plane 8-bit storage of its own, of the source's memory kind. The orientation
// and resolution are copied last because hostBitmapInit overwrites the whole record. After false
// the plane may hold a description without storage, which hostBitmapFree accepts.
bool makePlane(HostBitmap &plane, const HostBitmap &source) {
    if (hostBitmapInit(&plane, source.width, source.height, 8) != HOST_OK ||
        hostBitmapAllocate(&plane, source.memoryKind) != HOST_OK) {
        return false;
    }
    plane.orientation = source.orientation;
    plane.orientationFlags = source.orientationFlags;
    plane.xResolution = source.xResolution;
    plane.yResolution = source.yResolution;
    return true;
}

#if defined(HOST_BYTE_SHUFFLES)
// Sixteen 24-bit pixels a step with byte shuffles, where the processor has
// them: byte i of a plane's 16 comes from byte 3i + its place of the 48.
// Returns how many pixels were done.
__attribute__((target("ssse3"))) int32_t separateShuffled(const uint8_t *in, uint8_t *red, uint8_t *green,
                                                          uint8_t *blue, int32_t width) {
    alignas(16) int8_t masks[3][3][16];
    for (int plane = 0; plane < 3; ++plane)
        for (int part = 0; part < 3; ++part)
            for (int i = 0; i < 16; ++i) {
                // A negative mask byte makes the shuffle write zero, so exactly one of the three
                // parts supplies each output byte and OR can merge them. For plane 1 and i = 5 the
                // source byte is 16: part 0 sees 16 and writes zero, part 1 sees 0 and takes the
                // first byte of its block.
                const int at = 3 * i + plane - 16 * part;
                masks[plane][part][i] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -128);
            }
    __m128i m[3][3];
    for (int plane = 0; plane < 3; ++plane)
        for (int part = 0; part < 3; ++part)
            m[plane][part] = _mm_load_si128(reinterpret_cast<const __m128i *>(masks[plane][part]));
    uint8_t *const out[3] = {red, green, blue};
    int32_t x = 0;
    // Each step loads exactly the 48 bytes of its 16 pixels, so a row is never read past its last
    // pixel; up to 15 pixels are left to the caller.
    for (; x + 16 <= width; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 3 * x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 3 * x + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 3 * x + 32));
        for (int plane = 0; plane < 3; ++plane) {
            const __m128i samples =
                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m[plane][0]), _mm_shuffle_epi8(b, m[plane][1])),
                             _mm_shuffle_epi8(c, m[plane][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out[plane] + x), samples);
        }
    }
    return x;
}
#endif

void separateDirect(const uint8_t *in, int32_t step, uint8_t *red, uint8_t *green, uint8_t *blue, int32_t width) {
    int32_t x = 0;
#if defined(HOST_BYTE_SHUFFLES)
    if (step == 3 && hasByteShuffles()) x = separateShuffled(in, red, green, blue, width);
#endif
    // Finishes what the shuffles left: of 37 three-byte pixels they do 32 and this loop does 5.
    // With four-byte pixels x is still 0, and the fourth byte is skipped.
    for (in += static_cast<size_t>(step) * x; x < width; ++x, in += step) {
        red[x] = in[0];
        green[x] = in[1];
        blue[x] = in[2];
    }
}

}  // namespace

// The planes are built in local records and handed over only when all three exist, so a failure
// never leaves a partial set. The order is blue, green, red.
HOST_API int32_t FLT_CALL hostColorSeparate(const HostBitmap *bitmap, HostBitmap *const *planes, int32_t option) {
    (void)option;
    if (planes == nullptr || planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr) return HOST_FAILED;
    HostBitmap made[3];
    // Zeroed records carry no ownership flag, so the failure path can free all three even when
    // makePlane stopped at the first.
    std::memset(made, 0, sizeof made);
    bool ok = hasPixels(bitmap) && hostFaultCount(HOST_FAULT_BITMAP) == 0;
    for (int i = 0; ok && i < 3; ++i) ok = makePlane(made[i], *bitmap);
    if (!ok) {
        for (HostBitmap &plane : made) hostBitmapFree(&plane);
        for (int i = 0; i < 3; ++i) std::memset(planes[i], 0, sizeof(HostBitmap));
        return HOST_FAILED;
    }
    for (int32_t y = 0; y < bitmap->height; ++y) {
        const uint8_t *in = rowAt(*bitmap, y);
        uint8_t *blue = rowAt(made[0], y), *green = rowAt(made[1], y), *red = rowAt(made[2], y);
        // Direct colour: the samples as they lie, without a per-pixel look-up.
        if (bitmap->bitsPerPixel == 24 || bitmap->bitsPerPixel == 32) {
            separateDirect(in, bitmap->bitsPerPixel / 8, red, green, blue, bitmap->width);
            continue;
        }
        for (int32_t x = 0; x < bitmap->width; ++x) {
            uint32_t colour = colourAt(*bitmap, in, x);
            // colourAt packs red in the top byte, then green, then blue; the lowest byte is
            // dropped.
            red[x] = static_cast<uint8_t>(colour >> 24);
            green[x] = static_cast<uint8_t>(colour >> 16);
            blue[x] = static_cast<uint8_t>(colour >> 8);
        }
    }
    // The record copy passes ownership of the storage to the caller. Whatever the caller's record
    // held before is overwritten, not released.
    for (int i = 0; i < 3; ++i) *planes[i] = made[i];
    return HOST_OK;
}
