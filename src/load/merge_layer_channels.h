// Builds a layer's image from its decoded planes, by colour mode.
#pragma once

#include <cstdint>

#include "host/host_kernel.h"
#include "load/channel_info.h"
#include "psd/layer_directory.h"

// Grayscale: destination becomes a copy of plane 0. RGB: the merge of planes
// 0, 1, 2. CMYK: the merge of planes yellow (2), magenta (1), cyan (0) and
// black (3), each inverted into ink values. A colour plane the layer lacks is
// taken as stored with every sample 255. The transparency plane (-1) goes,
// with orientation 0, into the caller's transparency bitmap (when given): the
// plane's record and storage move there, and its table record is cleared.
// Where ids repeat, the later channel wins. Other ids (masks, extra channels)
// are not used. Other colour modes: FLT_INVALID_FORMAT, nothing touched.
int32_t psdMergeLayerChannels(HostBitmap *destination, HostBitmap *transparency, const LayerEntry *entry,
                              HostBitmap *bitmaps, const ChannelInfo *channels, int16_t colorMode);

// Whether the merge of colorMode uses a channel of this id (a colour plane or
// the transparency), so that its plane must be made.
bool psdMergeTakesChannel(int16_t colorMode, int16_t id);
