// The walk past the channel image data of the layers before the chosen one,
// and the check that the chosen layer's channel data can be in the file.
#pragma once

#include <cstdint>

#include "load/channel_info.h"
#include "psd/layer_directory.h"

// Positions the file at the first compression word of layer `index`'s channel
// data. The channel data of every layer follows the last layer record; earlier
// layers are passed by reading their channel ids, compression words and (run-
// length) byte-count tables only. A channel of another compression is passed
// by its stored length (compression word included) when that is at least 2
// and ends by sectionEnd; otherwise FLT_INVALID_FORMAT. sampleBytes:
// psdLayerSampleBytes of the depth.
int32_t psdSeekLayerChannelData(const LayerEntry *last, const LayerDirectory *directory, int32_t index,
                                int32_t file, uint32_t sampleBytes, uint64_t sectionEnd);

// Moves *position (where `layer`'s channel data starts) past that data as the
// walk above passes it; positions beyond a 32-bit seek are held just past it.
int32_t psdPassLayerChannelData(int32_t file, const LayerEntry *layer, uint32_t sampleBytes, uint64_t sectionEnd,
                                uint64_t *position);

// From the file's position (the layer's first compression word), before any
// plane is made: FLT_READ_FAILED for a channel whose compression word, or a
// raw or run-length channel whose data, cannot lie before sectionEnd (its raw
// plane, its count table and counts, or its stored length run past it), or
// one of whose rows has too small a count to be complete. Stops at a channel of another compression, which decoding
// refuses. Leaves the file where it found it.
int32_t psdCheckLayerChannelData(int32_t file, const LayerEntry *entry, const ChannelInfo *channels,
                                 uint32_t sampleBytes, uint64_t sectionEnd);

// Seeks to an absolute position and checks that the file got there; a
// position a 32-bit seek cannot reach lies past any readable file.
int32_t psdSeekExact(int32_t file, uint64_t position);
