// The 8-bit planes a layer's channels are decoded into.
#pragma once

#include <cstdint>

#include "host/host_kernel.h"
#include "load/channel_info.h"
#include "psd/layer_directory.h"

// Makes *table a block of one record per channel of the entry: for each
// channel the merge of colorMode takes, a bitmap of the layer's size, 8 bits,
// grey palette, every sample 255; a cleared record for the others. On failure
// nothing is left to release. A count of 0 gives the (possibly null) block and
// no bitmap.
int32_t psdCreateChannelBitmaps(HostBitmap **table, const ChannelInfo *channels, const LayerEntry *entry,
                                int16_t colorMode);

// Unlocks and frees each of the count bitmaps, then the block.
void psdReleaseChannelBitmaps(HostBitmap *table, uint32_t count);

// Makes plane a width x height 8-bit grey bitmap with every sample 255 (the
// value of a channel no data covers). Its storage is released on failure.
int32_t psdCreateWhitePlane(HostBitmap *plane, int32_t width, int32_t height);
