// The layer loader: one layer of a file, whole, into a bitmap of its own size.
#pragma once

#include <cstdint>

#include "host/host_kernel.h"
#include "psd/layer_directory.h"
#include "psdfilter.h"

// Loads layer `index` of the directory (all entries read, index in range,
// rectangle not empty) into destination, writes its opacity, clipping and
// blend mode key into info (before anything can fail after the blend data)
// and copies its transparency channel into info->transparencyBitmap. depth:
// the document's bits per channel. Releases everything it made; on success
// the file is back where it stood.
int32_t psdLoadLayer(HostBitmap *destination, LayerInfo *info, const LayerDirectory *directory, int32_t file,
                     int32_t index, int16_t colorMode, int16_t depth);

// Where a layer's channel data is: by the walk over the directory's layers
// before `index` (directory set), or at `offset` (directory null).
struct ChannelDataPlace {
    const LayerDirectory *directory;
    int32_t index;
    uint64_t offset;
};

// psdLoadLayer of the layer `entry` describes, its channel data at `place`.
int32_t psdLoadLayerFrom(HostBitmap *destination, LayerInfo *info, const LayerEntry *entry,
                         const ChannelDataPlace *place, int32_t file, int16_t colorMode, int16_t depth);

// Reads the one record a location names into entry, after checking what a
// location must hold for this file: FLT_INVALID_PARAMETER for an offset
// outside the layer and mask section, a record not wholly inside it, or
// channel data placed before the record's end.
int32_t psdLocateLayer(int32_t file, const LayerLocation *location, LayerEntry *entry);

// Reads the layer mask data header at the file's position: its length and,
// when there is mask data, the rectangle, default colour, flags and one word.
// Nothing is kept; the geometry comes from the directory.
int32_t psdReadLayerMaskHeader(int32_t file);
