// hostColorMerge: 8-bit planes into one 24-bit bitmap.
#include <cstring>

#include "host/host_imaging.h"
#include "host/host_ledger.h"
#include "kernel/bitmap_layout.h"

namespace {

using namespace host;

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

uint8_t inkLeft(int32_t ink, int32_t black) {
    int32_t value = 255 - ink - black;
    return static_cast<uint8_t>(value < 0 ? 0 : value);
}

// Each pixel is stored as one 4-byte word whose last byte the next pixel
// overwrites; the last pixel of a row goes byte by byte. The planes are
// storage apart from the result, so nothing aliases.
void interleaveRgb(uint8_t *__restrict out, const uint8_t *__restrict red, const uint8_t *__restrict green,
                   const uint8_t *__restrict blue, int32_t width) {
    int32_t x = 0;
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

void mergeRows(HostBitmap &result, HostBitmap *const *planes, int32_t kind) {
    for (int32_t y = 0; y < result.height; ++y) {
        uint8_t *out = rowAt(result, y);
        if (kind == HOST_MERGE_RGB) {
            interleaveRgb(out, rowAt(*planes[0], y), rowAt(*planes[1], y), rowAt(*planes[2], y), result.width);
        } else {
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

HOST_API int32_t FLT_CALL hostColorMerge(HostBitmap *destination, HostBitmap *const *planes, int32_t kind) {
    if (destination == nullptr) return HOST_FAILED;
    int32_t count = kind == HOST_MERGE_RGB ? 3 : kind == HOST_MERGE_YMCK ? 4 : 0;
    HostBitmap result;
    std::memset(&result, 0, sizeof result);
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
