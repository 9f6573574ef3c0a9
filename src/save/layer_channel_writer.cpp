#include "save/layer_channel_writer.h"

#include <cstring>

#include "filter/host_io.h"
#include "host/host_imaging.h"
#include "host/host_kernel.h"
#include "save/layer_section_plan.h"

namespace {

constexpr uint32_t CHANNEL_SLOTS = 4;
const uint8_t RAW_COMPRESSION[2] = {0, 0};

// The four channel records in file order and what releases them.
struct LayerPlanes {
    HostBitmap records[CHANNEL_SLOTS];
    HostBitmap *table[CHANNEL_SLOTS];
};

void clearPlanes(LayerPlanes &planes) {
    std::memset(planes.records, 0, sizeof planes.records);
    for (uint32_t k = 0; k < CHANNEL_SLOTS; ++k) planes.table[k] = &planes.records[k];
}

void freePlanes(LayerPlanes &planes) {
    for (HostBitmap &record : planes.records) hostBitmapFree(&record);
}

// Channels 0 to 2 (red, green, blue) into table slots 1 to 3, or channel 0
// (grey) into slot 1.
int32_t makeColourPlanes(const HostBitmap &layer, uint16_t channels, LayerPlanes &planes) {
    if (channels == 4) {
        const int32_t status = hostColorSeparate(&layer, &planes.table[1], 0);
        if (status != HOST_OK) return status;
        // The separation hands back blue, green, red; the file wants red first.
        HostBitmap *blue = planes.table[1];
        planes.table[1] = planes.table[3];
        planes.table[3] = blue;
        return FLT_SUCCESS;
    }
    const int32_t status = hostBitmapCopy(planes.table[1], &layer);
    return status == HOST_OK ? FLT_SUCCESS : status;
}

// Channel -1 into slot 0: the caller's transparency bitmap, or an opaque
// plane of the layer's displayed size.
int32_t makeTransparencyPlane(const SaveRequest &request, int32_t index, int32_t width, int32_t height,
                              LayerPlanes &planes) {
    HostBitmap *plane = planes.table[0];
    int32_t status;
    if (const HostBitmap *alpha = layerTransparency(request, index)) {
        status = hostBitmapCopy(plane, alpha);
        return status == HOST_OK ? FLT_SUCCESS : status;
    }
    status = hostBitmapInit(plane, width, height, 8);
    if (status == HOST_OK) status = hostBitmapAllocate(plane, 1);
    if (status == HOST_OK) status = hostBitmapGrayPalette(plane);
    if (status == HOST_OK) status = hostBitmapFill(plane, 0xFFFFFF);
    return status == HOST_OK ? FLT_SUCCESS : status;
}

// One channel: compression word, then its rows top first, the first `width`
// bytes of each, through one row buffer.
int32_t writeChannel(int32_t file, HostBitmap *channel, int32_t width, int32_t height, uint32_t *written) {
    int32_t status = writeExact(file, RAW_COMPRESSION, sizeof RAW_COMPRESSION);
    if (status != FLT_SUCCESS) return status;
    *written += sizeof RAW_COMPRESSION;
    status = hostBitmapReorient(channel, channel, 0);
    if (status != HOST_OK) return status;
    // The record announced width x height bytes: a plane of another shape
    // would make the lengths disagree with the data.
    if (channel->width != width || channel->height != height || channel->bitsPerPixel != 8 ||
        channel->bytesPerLine < width) {
        return FLT_INVALID_PARAMETER;
    }
    const auto bytesPerLine = static_cast<uint32_t>(channel->bytesPerLine);
    auto *row = static_cast<uint8_t *>(hostMemAlloc(bytesPerLine));
    if (row == nullptr) return FLT_NO_MEMORY;
    for (int32_t y = 0; y < height && status == FLT_SUCCESS; ++y) {
        // Only the displayed columns are asked for: a copy cut short is always seen.
        const int32_t got = hostBitmapGetRowData(channel, row, y, width);
        if (got != width) {
            status = FLT_READ_FAILED;
        } else {
            status = writeExact(file, row, static_cast<uint32_t>(width));
            if (status == FLT_SUCCESS) *written += static_cast<uint32_t>(width);
        }
    }
    hostMemFree(row);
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
        for (uint16_t k = 0; k < channels; ++k) {
            status = writeExact(file, RAW_COMPRESSION, sizeof RAW_COMPRESSION);
            if (status != FLT_SUCCESS) return status;
            *written += sizeof RAW_COMPRESSION;
        }
        return FLT_SUCCESS;
    }
    if (channels == 2 && layer.bitsPerPixel != 8) return FLT_INVALID_PARAMETER;
    // Transparency first and each plane freed once written: at most the
    // colour planes are held beside the caller's layer.
    LayerPlanes planes;
    clearPlanes(planes);
    status = makeTransparencyPlane(request, index, width, height, planes);
    if (status == FLT_SUCCESS) status = writeChannel(file, planes.table[0], width, height, written);
    hostBitmapFree(planes.table[0]);
    if (status == FLT_SUCCESS) status = makeColourPlanes(layer, channels, planes);
    for (uint16_t k = 1; k < channels && status == FLT_SUCCESS; ++k) {
        status = writeChannel(file, planes.table[k], width, height, written);
        hostBitmapFree(planes.table[k]);
    }
    freePlanes(planes);
    return status;
}
