#include "load/seek_layer_channel_data.h"

#include "load/channel_geometry.h"
#include "load/read_at.h"
#include "load/unpack_bits.h"
#include "psd/big_endian.h"
#include "psd/psd_layout.h"

namespace {

// Counts are summed from a small table on the stack, read a slice at a time.
constexpr uint32_t kCountSlice = 512;
constexpr uint64_t kBeyondReach = uint64_t{INT32_MAX} + 1;

// Sum of `rows` unsigned 16-bit byte counts starting at `position`; *runsOut
// tells whether one of the first keptRows is below leastCount.
int32_t sumByteCounts(int32_t file, uint64_t position, uint32_t rows, uint32_t keptRows, uint32_t leastCount,
                      uint64_t *sum, bool *runsOut) {
    uint8_t counts[2 * kCountSlice];
    uint64_t total = 0;
    bool shortRow = false;
    for (uint32_t done = 0; done < rows;) {
        const uint32_t slice = rows - done < kCountSlice ? rows - done : kCountSlice;
        const int32_t status = done == 0 ? readAt(file, position, counts, 2 * slice) : readExact(file, counts, 2 * slice);
        if (status != FLT_SUCCESS) return FLT_READ_FAILED;
        for (uint32_t i = 0; i < slice; ++i) {
            const uint32_t count = psdGet16(counts + 2 * i);
            total += count;
            shortRow |= done + i < keptRows && count < leastCount;
        }
        done += slice;
    }
    *sum = total;
    *runsOut = shortRow;
    return FLT_SUCCESS;
}

}  // namespace

int32_t psdPassLayerChannelData(int32_t file, const LayerEntry *layer, uint32_t sampleBytes, uint64_t sectionEnd,
                  uint64_t *position) {
    uint64_t at = *position;
    for (uint32_t p = 0; p < layer->channelCount; ++p) {
        uint8_t entry[PSD_CHANNEL_ENTRY_SIZE], compression[2];
        const uint64_t entryAt =
            uint64_t{layer->recordPosition} + PSD_LAYER_CHANNEL_ENTRIES_OFFSET + PSD_CHANNEL_ENTRY_SIZE * p;
        if (readAt(file, entryAt, entry, sizeof entry) != FLT_SUCCESS) return FLT_READ_FAILED;
        if (readAt(file, at, compression, sizeof compression) != FLT_SUCCESS) return FLT_READ_FAILED;
        const uint64_t start = at;
        at += sizeof compression;
        const ChannelLayout layout = psdChannelLayout(layer, psdGetS16(entry), sampleBytes);
        switch (psdGet16(compression)) {
        case PSD_COMPRESSION_RAW: at = positionOf(at, layout.storedRows, layout.storedRowBytes); break;
        case PSD_COMPRESSION_RUN_LENGTH: {
            uint64_t sum = 0;
            bool runsOut = false;
            if (sumByteCounts(file, at, layout.storedRows, 0, 0, &sum, &runsOut) != FLT_SUCCESS) return FLT_READ_FAILED;
            at += 2 * uint64_t{layout.storedRows} + sum;
            break;
        }
        default: {
            // Data the filter cannot decode (ZIP) is passed by the length the
            // record gives it, when that length can be the channel's.
            const uint32_t length = psdGet32(entry + 2);
            if (length < sizeof compression || start + length > sectionEnd) return FLT_INVALID_FORMAT;
            at = start + length;
            break;
        }
        }
        // Data beyond a 32-bit position cannot be read: the next read there
        // fails. Held just past it, the sum cannot wrap.
        if (at > kBeyondReach) at = kBeyondReach;
    }
    *position = at;
    return FLT_SUCCESS;
}

namespace {

// Where the raw or run-length channel whose compression word lies at `at`
// ends, or FLT_READ_FAILED when its data cannot lie before sectionEnd.
int32_t channelEnd(int32_t file, uint64_t at, uint16_t compression, const ChannelLayout &layout,
                   uint64_t sectionEnd, uint64_t *end) {
    const uint64_t data = at + 2;
    if (compression == PSD_COMPRESSION_RAW) {
        *end = positionOf(data, layout.storedRows, layout.storedRowBytes);
        return *end <= sectionEnd ? FLT_SUCCESS : FLT_READ_FAILED;
    }
    const uint64_t tableEnd = data + 2 * uint64_t{layout.storedRows};
    if (tableEnd > sectionEnd) return FLT_READ_FAILED;
    uint64_t sum = 0;
    bool runsOut = false;
    if (sumByteCounts(file, data, layout.storedRows, layout.keptRows, leastPackedBytes(layout.keptBytes), &sum,
                      &runsOut) != FLT_SUCCESS ||
        runsOut)
        return FLT_READ_FAILED;
    *end = tableEnd + sum;
    return *end <= sectionEnd ? FLT_SUCCESS : FLT_READ_FAILED;
}

}  // namespace

int32_t psdSeekExact(int32_t file, uint64_t position) {
    if (position > INT32_MAX) return FLT_READ_FAILED;
    const auto target = static_cast<int32_t>(position);
    return hostFileSeek(file, target, HOST_SEEK_SET) == target ? FLT_SUCCESS : FLT_READ_FAILED;
}

int32_t psdSeekLayerChannelData(const LayerEntry *last, const LayerDirectory *directory, int32_t index,
                                int32_t file, uint32_t sampleBytes, uint64_t sectionEnd) {
    // The last record's extra data length: its end is the first layer's channel data.
    const uint64_t extraField = uint64_t{last->recordPosition} + PSD_LAYER_CHANNEL_ENTRIES_OFFSET +
                                uint64_t{PSD_CHANNEL_ENTRY_SIZE} * last->channelCount + PSD_LAYER_BLEND_FIELDS_SIZE;
    uint8_t length[4];
    if (readAt(file, extraField, length, sizeof length) != FLT_SUCCESS) return FLT_READ_FAILED;
    uint64_t position = extraField + sizeof length + psdGet32(length);
    for (int32_t layer = 0; layer < index; ++layer) {
        const int32_t status = psdPassLayerChannelData(file, &directory->entries[layer], sampleBytes, sectionEnd, &position);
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

int32_t psdCheckLayerChannelData(int32_t file, const LayerEntry *entry, const ChannelInfo *channels,
                                 uint32_t sampleBytes, uint64_t sectionEnd) {
    const int32_t start = tellPosition(file);
    if (start < 0) return FLT_READ_FAILED;
    uint64_t at = static_cast<uint64_t>(start);
    for (uint32_t p = 0; p < entry->channelCount; ++p) {
        uint8_t compression[2];
        if (at + sizeof compression > sectionEnd) return FLT_READ_FAILED;
        if (readAt(file, at, compression, sizeof compression) != FLT_SUCCESS) return FLT_READ_FAILED;
        const uint16_t method = psdGet16(compression);
        if (method != PSD_COMPRESSION_RAW && method != PSD_COMPRESSION_RUN_LENGTH) break;
        // A stored length is the writer's word for where the channel ends:
        // past the section, the data is not in the file.
        if (at + channels[p].length > sectionEnd) return FLT_READ_FAILED;
        uint64_t end = 0;
        const int32_t status =
            channelEnd(file, at, method, psdChannelLayout(entry, channels[p].id, sampleBytes), sectionEnd, &end);
        if (status != FLT_SUCCESS) return status;
        at = end;
    }
    return psdSeekExact(file, static_cast<uint64_t>(start));
}
