#include "load/load_layer_rows.h"

#include <cstring>

#include "load/deliver_load_row.h"
#include "load/load_layer.h"
#include "psd/layer_directory.h"

namespace {

// Everything the path may hold; released by leave() in one place.
struct LayerPath {
    const LoadRequest *request;
    int32_t file;
    LayerEntry *entries = nullptr;
    HostBitmap *layer = nullptr;  // set once the layer bitmap record is in use
    uint8_t *row = nullptr;
};

// Closes the file, frees what the path took and, after a failure, the
// request's Bitmap; returns status.
int32_t leave(LayerPath &path, int32_t status, bool failed) {
    hostFileClose(path.file);
    hostMemFree(path.entries);
    if (path.layer != nullptr) {
        hostBitmapUnlock(path.layer);
        hostBitmapFree(path.layer);
    }
    hostMemFree(path.row);
    if (failed) hostBitmapFree(path.request->Bitmap);
    return status;
}

int32_t fail(LayerPath &path, int32_t status) { return leave(path, status, true); }

}  // namespace

int32_t fetchLayerRow(const HostBitmap *layer, uint8_t *buffer, int32_t row) {
    return hostBitmapGetRow(layer, buffer, row, 0, layer->bytesPerLine) == layer->bytesPerLine ? 1 : 0;
}

int32_t loadLayerRows(const LoadRequest *request, int32_t file, int16_t colorMode, int16_t depth,
                      const LayerLocation *location) {
    LayerPath path{request, file};
    LayerInfo *info = request->Layer;
    if (info->size != FLT_LAYER_INFO_SIZE) return fail(path, FLT_INVALID_PARAMETER);

    LayerDirectory directory{0, nullptr};
    int32_t status = psdReadLayerDirectory(&directory, file);
    if (status != FLT_SUCCESS) return fail(path, status);
    if (directory.layerCount == 0) return fail(path, FLT_INVALID_PARAMETER);
    if (request->LayerIndex < 0 || request->LayerIndex >= directory.layerCount) return fail(path, FLT_LAYER_NOT_FOUND);
    if (location != nullptr && location->index != request->LayerIndex) return fail(path, FLT_INVALID_PARAMETER);

    LayerEntry located;
    ChannelDataPlace place{&directory, request->LayerIndex, 0};
    const LayerEntry *chosen = &located;
    if (location != nullptr && location->channelDataOffset != 0) {
        // One record and one seek: nothing of the other layers is read.
        status = psdLocateLayer(file, location, &located);
        if (status != FLT_SUCCESS) return fail(path, status);
        place = ChannelDataPlace{nullptr, request->LayerIndex, location->channelDataOffset};
    } else {
        path.entries = static_cast<LayerEntry *>(hostMemAlloc(uint32_t{directory.layerCount} * sizeof(LayerEntry)));
        if (path.entries == nullptr) return fail(path, FLT_NO_MEMORY);
        directory.entries = path.entries;
        status = psdReadLayerDirectory(&directory, file);
        if (status != FLT_SUCCESS) return fail(path, status);
        chosen = &directory.entries[request->LayerIndex];
    }

    const LayerEntry &entry = *chosen;
    if (entry.right == entry.left || entry.bottom == entry.top) return leave(path, FLT_SUCCESS, false);

    HostBitmap layer;
    std::memset(&layer, 0, sizeof layer);
    path.layer = &layer;
    status = psdLoadLayerFrom(&layer, info, &entry, &place, file, colorMode, depth);
    if (status != FLT_SUCCESS) return fail(path, status);
    status = hostBitmapConvertDepth(&layer, &layer, request->Bitmap->bitsPerPixel, 6, 0, 0, 0, 0, 0);
    if (status != HOST_OK) return fail(path, status);

    // Rows go out from a buffer at least as long as the host's own rows, zero
    // past the layer's, so a callback may read a whole row of its bitmap.
    const int32_t hostLine = request->Bitmap->bytesPerLine;
    const uint32_t rowBytes = static_cast<uint32_t>(layer.bytesPerLine > hostLine ? layer.bytesPerLine : hostLine);
    path.row = static_cast<uint8_t *>(hostMemAlloc(rowBytes));
    if (path.row == nullptr) return fail(path, FLT_NO_MEMORY);
    std::memset(path.row, 0, rowBytes);
    for (int32_t y = 0; y < layer.height; ++y) {
        if (fetchLayerRow(&layer, path.row, y) != 1) return fail(path, 0);
        status = deliverLoadRow(request, path.row, y, layer.height);
        if (status != FLT_SUCCESS) return fail(path, status);
    }
    info->size = FLT_LAYER_INFO_SIZE;
    info->left = entry.left;
    info->top = entry.top;
    return leave(path, FLT_SUCCESS, false);
}
