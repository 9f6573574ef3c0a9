// hostColorSeparate: a bitmap of any depth into blue, green and red 8-bit
// planes (palette depths through their palette).
#include <cstring>

#include "host/host_imaging.h"
#include "host/host_ledger.h"
#include "kernel/bitmap_layout.h"
#include "kernel/pixel_colour.h"

namespace {

using namespace host;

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

}  // namespace

HOST_API int32_t FLT_CALL hostColorSeparate(const HostBitmap *bitmap, HostBitmap *const *planes, int32_t option) {
    (void)option;
    if (planes == nullptr || planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr) return HOST_FAILED;
    HostBitmap made[3];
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
            const int32_t step = bitmap->bitsPerPixel / 8;
            for (int32_t x = 0; x < bitmap->width; ++x, in += step) {
                red[x] = in[0];
                green[x] = in[1];
                blue[x] = in[2];
            }
            continue;
        }
        for (int32_t x = 0; x < bitmap->width; ++x) {
            uint32_t colour = colourAt(*bitmap, in, x);
            red[x] = static_cast<uint8_t>(colour >> 24);
            green[x] = static_cast<uint8_t>(colour >> 16);
            blue[x] = static_cast<uint8_t>(colour >> 8);
        }
    }
    for (int i = 0; i < 3; ++i) *planes[i] = made[i];
    return HOST_OK;
}
