/*
 * Works out how many samples a channel stores and how many of them fit the layer's plane.
 * psdChannelExtent picks the rectangle; psdChannelLayout limits it to the layer's size and scales
 * it by the sample size. It all rests on the entry and the arguments, with no file access.
 */
#include "load/channel_geometry.h"

#include "psd/psd_layout.h"

ChannelExtent psdChannelExtent(const LayerEntry *entry, int16_t channelId) {
    if (channelId == PSD_CHANNEL_LAYER_MASK && entry->maskPresent != 0)
        return {psdSpan(entry->maskTop, entry->maskBottom), psdSpan(entry->maskLeft, entry->maskRight)};
    if (channelId == PSD_CHANNEL_REAL_MASK && entry->realMaskPresent != 0)
        return {psdSpan(entry->realMaskTop, entry->realMaskBottom), psdSpan(entry->realMaskLeft, entry->realMaskRight)};
    // A mask id whose rectangle is absent ends here too.
    return {psdSpan(entry->top, entry->bottom), psdSpan(entry->left, entry->right)};
}

ChannelLayout psdChannelLayout(const LayerEntry *entry, int16_t channelId, uint32_t sampleBytes) {
    const ChannelExtent extent = psdChannelExtent(entry, channelId);
    const uint32_t width = psdSpan(entry->left, entry->right), height = psdSpan(entry->top, entry->bottom);
    ChannelLayout layout{};
    layout.storedRows = extent.rows;
    // Widened first, as columns times bytes can pass 32 bits. A 300-column mask on a 200-column
    // layer at 2 bytes stores 600 bytes a row and keeps 400.
    layout.storedRowBytes = uint64_t{extent.columns} * sampleBytes;
    layout.keptRows = extent.rows < height ? extent.rows : height;
    layout.keptColumns = extent.columns < width ? extent.columns : width;
    layout.keptBytes = layout.keptColumns * sampleBytes;
    layout.sampleBytes = sampleBytes;
    return layout;
}

uint32_t psdLayerSampleBytes(int16_t depth) {
    switch (depth) {
    case 16: return 2;
    case 32: return 0;
    default: return 1;
    }
}
