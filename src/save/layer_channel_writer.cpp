#include "save/layer_channel_writer.h"

#include <cstring>

#include "filter/host_io.h"
#include "host/host_imaging.h"
#include "host/host_kernel.h"
#include "save/layer_section_plan.h"

namespace {

const uint8_t RAW_COMPRESSION[2] = {0, 0};

int32_t writeCompression(int32_t file, uint32_t *written) {
    const int32_t status = writeExact(file, RAW_COMPRESSION, sizeof RAW_COMPRESSION);
    if (status == FLT_SUCCESS) *written += sizeof RAW_COMPRESSION;
    return status;
}

// One channel: compression word, then `height` rows of `width` bytes, from
// `rows` (8-bit, upright, of the layer's displayed size), or all 255 (opaque)
// when `rows` is null; through one row buffer.
int32_t writeChannel(int32_t file, const HostBitmap *rows, int32_t width, int32_t height, uint32_t *written) {
    int32_t status = writeCompression(file, written);
    if (status != FLT_SUCCESS) return status;
    // The record announced width x height bytes: a plane of another shape
    // would make the lengths disagree with the data.
    if (rows != nullptr && (rows->width != width || rows->height != height || rows->bitsPerPixel != 8 ||
                            rows->orientation != 0 || rows->bytesPerLine < width)) {
        return FLT_INVALID_PARAMETER;
    }
    auto *row = static_cast<uint8_t *>(hostMemAlloc(static_cast<uint32_t>(width)));
    if (row == nullptr) return FLT_NO_MEMORY;
    if (rows == nullptr) std::memset(row, 0xFF, static_cast<size_t>(width));
    for (int32_t y = 0; y < height && status == FLT_SUCCESS; ++y) {
        // Only the displayed columns are asked for: a copy cut short is always seen.
        if (rows != nullptr && hostBitmapGetRowData(rows, row, y, width) != width) {
            status = FLT_READ_FAILED;
        } else {
            status = writeExact(file, row, static_cast<uint32_t>(width));
            if (status == FLT_SUCCESS) *written += static_cast<uint32_t>(width);
        }
    }
    hostMemFree(row);
    return status;
}

// The caller's transparency bitmap is read where it is when its rows are
// upright; otherwise from an upright copy in `copy`, which the caller frees.
int32_t uprightPlane(const HostBitmap *bitmap, HostBitmap *copy, const HostBitmap **rows) {
    if (bitmap->orientation == 0) {
        *rows = bitmap;
        return FLT_SUCCESS;
    }
    int32_t status = hostBitmapCopy(copy, bitmap);
    if (status == HOST_OK) status = hostBitmapReorient(copy, copy, 0);
    *rows = copy;
    return status == HOST_OK ? FLT_SUCCESS : status;
}

int32_t writeUprightPlane(int32_t file, const HostBitmap *bitmap, int32_t width, int32_t height, uint32_t *written) {
    HostBitmap copy;
    std::memset(&copy, 0, sizeof copy);
    const HostBitmap *rows = nullptr;
    int32_t status = uprightPlane(bitmap, &copy, &rows);
    if (status == FLT_SUCCESS) status = writeChannel(file, rows, width, height, written);
    hostBitmapFree(&copy);
    return status;
}

// The writer's own planes, last first (the separation hands back blue, green,
// red; the file wants red first), each turned upright in place, written and
// freed in turn.
int32_t writeOwnPlanes(int32_t file, HostBitmap *planes, int count, int32_t width, int32_t height,
                       uint32_t *written) {
    int32_t status = FLT_SUCCESS;
    for (int k = count - 1; k >= 0 && status == FLT_SUCCESS; --k) {
        status = hostBitmapReorient(&planes[k], &planes[k], 0);
        status = status == HOST_OK ? writeChannel(file, &planes[k], width, height, written) : status;
        hostBitmapFree(&planes[k]);
    }
    return status;
}

}  // namespace

int32_t writeLayerChannels(int32_t file, const SaveRequest &request, int32_t index, const LayerEntry &entry,
                           uint32_t *written) {
    const uint16_t channels = entry.channelCount;
    const int32_t width = entry.right - entry.left;
    const int32_t height = entry.bottom - entry.top;
    HostBitmap layer;
    std::memset(&layer, 0, sizeof layer);
    int32_t status = hostListGetItem(request.LayerList, index, &layer);
    if (status != HOST_OK) return status;
    int32_t shownWidth = 0, shownHeight = 0;
    displayedSize(layer, &shownWidth, &shownHeight);
    // The item must still be what the plan measured.
    if (shownWidth != width || shownHeight != height) return FLT_INVALID_PARAMETER;
    if (width == 0 || height == 0) {
        for (uint16_t k = 0; k < channels && status == HOST_OK; ++k) status = writeCompression(file, written);
        return status;
    }
    if (channels == 2 && layer.bitsPerPixel != 8) return FLT_INVALID_PARAMETER;
    // The planes are made before any of the layer's data is written, so a
    // failed separation or copy ends the section at the layer's first channel.
    HostBitmap planes[3];
    std::memset(planes, 0, sizeof planes);
    HostBitmap *table[3] = {&planes[0], &planes[1], &planes[2]};
    status = channels == 2 ? hostBitmapCopy(&planes[0], &layer) : hostColorSeparate(&layer, table, 0);
    if (status == HOST_OK) {
        const HostBitmap *alpha = layerTransparency(request, index);
        status = alpha != nullptr ? writeUprightPlane(file, alpha, width, height, written)
                                  : writeChannel(file, nullptr, width, height, written);
    }
    if (status == FLT_SUCCESS) status = writeOwnPlanes(file, planes, channels == 2 ? 1 : 3, width, height, written);
    for (HostBitmap &plane : planes) hostBitmapFree(&plane);
    return status;
}
