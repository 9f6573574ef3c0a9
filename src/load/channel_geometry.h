// How many rows and columns of samples a layer channel stores: the one rule
// the walk past earlier layers and the decoder share.
#pragma once

#include <cstdint>

#include "psd/layer_directory.h"

struct ChannelExtent {
    uint32_t rows;     // stored rows
    uint32_t columns;  // samples per stored row
};

// The layer mask (-2) has the mask rectangle when the record has mask data,
// the real mask (-3) the real-mask rectangle when the mask data holds one;
// every other channel the layer rectangle. An inverted rectangle stores nothing.
ChannelExtent psdChannelExtent(const LayerEntry *entry, int16_t channelId);

// How a channel's stored rows land in its plane, which has the layer's size:
// rows and columns stored beyond the plane (a mask larger than the layer) are
// dropped.
struct ChannelLayout {
    uint32_t storedRows;
    uint64_t storedRowBytes;  // stored columns * sampleBytes
    uint32_t keptRows;        // rows that land in the plane
    uint32_t keptColumns;     // samples of each row that land in the plane
    uint32_t keptBytes;       // keptColumns * sampleBytes: the part of a row read or unpacked
    uint32_t sampleBytes;
};

ChannelLayout psdChannelLayout(const LayerEntry *entry, int16_t channelId, uint32_t sampleBytes);

// Bytes of one layer sample at the document's depth: 2 at depth 16, 0 for a
// depth whose layers cannot be loaded (32), else 1.
uint32_t psdLayerSampleBytes(int16_t depth);

// Difference of two rectangle edges, 0 when the second is not past the first.
inline uint32_t psdSpan(int32_t from, int32_t to) {
    const int64_t span = static_cast<int64_t>(to) - from;
    return span > 0 ? static_cast<uint32_t>(span) : 0;
}
