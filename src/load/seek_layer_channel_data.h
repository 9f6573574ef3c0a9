// The walk past the channel image data of the layers before the chosen one.
#pragma once

#include <cstdint>

#include "psd/layer_directory.h"

// Positions the file at the first compression word of layer `index`'s channel
// data. The channel data of every layer follows the last layer record; earlier
// layers are passed by reading their channel ids, compression words and (run-
// length) byte-count tables only. sampleBytes: psdLayerSampleBytes of the depth.
int32_t psdSeekLayerChannelData(const LayerEntry *last, const LayerDirectory *directory, int32_t index,
                                int32_t file, uint32_t sampleBytes);

// Seeks to an absolute position and checks that the file got there; a
// position a 32-bit seek cannot reach lies past any readable file.
int32_t psdSeekExact(int32_t file, uint64_t position);
