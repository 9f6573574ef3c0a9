// Decoding of one layer's channel image data into its 8-bit planes.
#pragma once

#include <cstdint>

#include "host/host_kernel.h"
#include "load/channel_info.h"
#include "psd/layer_directory.h"

// Decodes every channel of the layer, from the file's current position (its
// first compression word), into bitmaps[p] for channel p, raw or run-length;
// a channel no merge of colorMode takes has no plane and is decoded only.
// Samples of sampleBytes (2: 16-bit, big-endian) keep their high byte. Rows
// and columns a channel stores beyond its plane (a mask larger than the layer)
// are dropped; what no row covers keeps the plane's 255. A coded row whose
// bytes end before the row is complete is FLT_READ_FAILED.
int32_t psdDecodeLayerChannels(HostBitmap *bitmaps, const ChannelInfo *channels, const LayerEntry *entry,
                               int32_t file, uint32_t sampleBytes, int16_t colorMode);
