#include "load/seek_layer_channel_data.h"

#include "load/channel_geometry.h"
#include "load/read_at.h"
#include "psd/big_endian.h"
#include "psd/psd_layout.h"

namespace {

// Counts are summed from a small table on the stack, read a slice at a time.
constexpr uint32_t kCountSlice = 512;
constexpr uint64_t kBeyondReach = uint64_t{INT32_MAX} + 1;

// Sum of `rows` unsigned 16-bit byte counts starting at `position`.
int32_t sumByteCounts(int32_t file, uint64_t position, uint32_t rows, uint64_t *sum) {
    uint8_t counts[2 * kCountSlice];
    uint64_t total = 0;
    for (uint32_t done = 0; done < rows;) {
        const uint32_t slice = rows - done < kCountSlice ? rows - done : kCountSlice;
        const int32_t status = done == 0 ? readAt(file, position, counts, 2 * slice) : readExact(file, counts, 2 * slice);
        if (status != FLT_SUCCESS) return FLT_READ_FAILED;
        for (uint32_t i = 0; i < slice; ++i) total += psdGet16(counts + 2 * i);
        done += slice;
    }
    *sum = total;
    return FLT_SUCCESS;
}

// Moves *position past one earlier layer's channel data.
int32_t passLayer(int32_t file, const LayerEntry *layer, uint32_t sampleBytes, uint64_t *position) {
    uint64_t at = *position;
    for (uint32_t p = 0; p < layer->channelCount; ++p) {
        uint8_t id[2], compression[2];
        const uint64_t entry = uint64_t{layer->recordPosition} + PSD_LAYER_CHANNEL_ENTRIES_OFFSET + PSD_CHANNEL_ENTRY_SIZE * p;
        if (readAt(file, entry, id, sizeof id) != FLT_SUCCESS) return FLT_READ_FAILED;
        if (readAt(file, at, compression, sizeof compression) != FLT_SUCCESS) return FLT_READ_FAILED;
        at += sizeof compression;
        const ChannelExtent extent = psdChannelExtent(layer, psdGetS16(id));
        switch (psdGet16(compression)) {
        case PSD_COMPRESSION_RAW: at = positionOf(at, extent.rows, uint64_t{extent.columns} * sampleBytes); break;
        case PSD_COMPRESSION_RUN_LENGTH: {
            uint64_t sum = 0;
            if (sumByteCounts(file, at, extent.rows, &sum) != FLT_SUCCESS) return FLT_READ_FAILED;
            at += 2 * uint64_t{extent.rows} + sum;
            break;
        }
        default: return FLT_INVALID_FORMAT;
        }
        // Data beyond a 32-bit position cannot be read: the next read there
        // fails. Held just past it, the sum cannot wrap.
        if (at > kBeyondReach) at = kBeyondReach;
    }
    *position = at;
    return FLT_SUCCESS;
}

}  // namespace

int32_t psdSeekExact(int32_t file, uint64_t position) {
    if (position > INT32_MAX) return FLT_READ_FAILED;
    const auto target = static_cast<int32_t>(position);
    return hostFileSeek(file, target, HOST_SEEK_SET) == target ? FLT_SUCCESS : FLT_READ_FAILED;
}

int32_t psdSeekLayerChannelData(const LayerEntry *last, const LayerDirectory *directory, int32_t index,
                                int32_t file, uint32_t sampleBytes) {
    // The last record's extra data length: its end is the first layer's channel data.
    const uint64_t extraField = uint64_t{last->recordPosition} + PSD_LAYER_CHANNEL_ENTRIES_OFFSET +
                                uint64_t{PSD_CHANNEL_ENTRY_SIZE} * last->channelCount + PSD_LAYER_BLEND_FIELDS_SIZE;
    uint8_t length[4];
    if (readAt(file, extraField, length, sizeof length) != FLT_SUCCESS) return FLT_READ_FAILED;
    uint64_t position = extraField + sizeof length + psdGet32(length);
    for (int32_t layer = 0; layer < index; ++layer) {
        const int32_t status = passLayer(file, &directory->entries[layer], sampleBytes, &position);
        if (status != FLT_SUCCESS) return status;
    }
    // Channel data out of reach fails at its first read; a layer without
    // channels reads none.
    if (position > INT32_MAX) {
        hostFileSeek(file, INT32_MAX, HOST_SEEK_SET);
        return FLT_SUCCESS;
    }
    return psdSeekExact(file, position);
}
