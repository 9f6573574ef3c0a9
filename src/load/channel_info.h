// A layer's channel information: one entry per channel, in the record's order.
#pragma once

#include <cstdint>

#include "psd/layer_directory.h"

// Packed as in the file (2 + 4 bytes), converted to host order in place.
#pragma pack(push, 1)
struct ChannelInfo {
    int16_t id;       // -1 transparency, -2 layer mask, -3 real mask, 0 and up colour components
    uint32_t length;  // stored bytes, compression word included; the decoder does not rely on it
};
#pragma pack(pop)
static_assert(sizeof(ChannelInfo) == 6, "ChannelInfo is packed as stored");

// Reads the entry's channel information into a new block (*table), which the
// caller frees with hostMemFree. Leaves the file just past the table.
int32_t psdReadChannelInfo(ChannelInfo **table, const LayerEntry *entry, int32_t file);
