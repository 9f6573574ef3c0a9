/*
 * Reads a layer's channel table in one piece and converts it inside the same block, which passes
 * to the caller on success and is freed if the read fails.
 */
#include "load/channel_info.h"

#include "host/host_kernel.h"
#include "load/read_at.h"
#include "psd/big_endian.h"
#include "psd/psd_layout.h"

int32_t psdReadChannelInfo(ChannelInfo **table, const LayerEntry *entry, int32_t file) {
    const uint32_t bytes = PSD_CHANNEL_ENTRY_SIZE * entry->channelCount;
    auto *block = static_cast<uint8_t *>(hostMemAlloc(bytes));
    if (block == nullptr) return FLT_NO_MEMORY;
    int32_t status = readAt(file, uint64_t{entry->recordPosition} + PSD_LAYER_CHANNEL_ENTRIES_OFFSET, block, bytes);
    if (status != FLT_SUCCESS) {
        hostMemFree(block);
        return FLT_READ_FAILED;
    }
    auto *channels = reinterpret_cast<ChannelInfo *>(block);
    for (uint32_t i = 0; i < entry->channelCount; ++i) {
        const uint8_t *stored = block + PSD_CHANNEL_ENTRY_SIZE * i;
        // Both fields are read before either is written, because the converted entry overlays the
        // stored bytes.
        const int16_t id = psdGetS16(stored);
        const uint32_t length = psdGet32(stored + 2);
        channels[i].id = id;
        channels[i].length = length;
    }
    *table = channels;
    return FLT_SUCCESS;
}
