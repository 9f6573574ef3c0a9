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

void mergeRows(HostBitmap &result, HostBitmap *const *planes, int32_t kind) {
    for (int32_t y = 0; y < result.height; ++y) {
        uint8_t *out = rowAt(result, y);
        if (kind == HOST_MERGE_RGB) {
            const uint8_t *red = rowAt(*planes[0], y), *green = rowAt(*planes[1], y), *blue = rowAt(*planes[2], y);
            for (int32_t x = 0; x < result.width; ++x) {
                out[3 * x] = red[x];
                out[3 * x + 1] = green[x];
                out[3 * x + 2] = blue[x];
            }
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
