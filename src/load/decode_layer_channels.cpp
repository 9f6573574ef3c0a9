#include "load/decode_layer_channels.h"

#include "filter/host_io.h"
#include "load/channel_geometry.h"
#include "load/merge_layer_channels.h"
#include "load/read_at.h"
#include "load/seek_layer_channel_data.h"
#include "load/unpack_bits.h"
#include "psd/big_endian.h"
#include "psd/psd_layout.h"

namespace {

// 16-bit samples: the high byte of each, gathered at the front of the row.
void keepHighBytes(uint8_t *row, uint32_t samples, uint32_t sampleBytes) {
    if (sampleBytes == 1) return;
    for (uint32_t i = 0; i < samples; ++i) row[i] = row[i * sampleBytes];
}

// Stores one decoded row; any other result than the whole row is the status,
// except a single column stored, which would read as success: that is 0. A
// channel without a plane (no merge takes it) is decoded and dropped.
int32_t storeRow(HostBitmap *plane, const uint8_t *row, uint32_t y, uint32_t keptColumns) {
    const auto columns = static_cast<int32_t>(keptColumns);
    if (columns == 0 || plane == nullptr) return FLT_SUCCESS;
    const int32_t stored = hostBitmapPutRow(plane, row, static_cast<int32_t>(y), 0, columns);
    if (stored == columns) return FLT_SUCCESS;
    return stored == FLT_SUCCESS ? 0 : stored;
}

int32_t decodeRaw(int32_t file, HostBitmap *plane, const ChannelLayout &c, uint64_t *position) {
    auto *row = static_cast<uint8_t *>(hostMemAlloc(c.keptBytes));
    if (row == nullptr) return FLT_NO_MEMORY;
    int32_t status = FLT_SUCCESS;
    uint64_t cursor = UINT64_MAX;
    for (uint32_t y = 0; y < c.keptRows && status == FLT_SUCCESS; ++y) {
        status = readOnFrom(file, *position + uint64_t{y} * c.storedRowBytes, &cursor, row, c.keptBytes);
        if (status != FLT_SUCCESS) break;
        keepHighBytes(row, c.keptColumns, c.sampleBytes);
        status = storeRow(plane, row, y, c.keptColumns);
    }
    hostMemFree(row);
    *position = positionOf(*position, c.storedRows, c.storedRowBytes);
    return status;
}

int32_t decodeRunLength(int32_t file, HostBitmap *plane, const ChannelLayout &c, uint64_t *position) {
    // One count per stored row, read with one read; a table the file cuts short
    // is a damaged layer, not a short read.
    const uint64_t tableBytes = 2 * uint64_t{c.storedRows};
    if (tableBytes > UINT32_MAX) return FLT_NO_MEMORY;
    auto *table = static_cast<uint8_t *>(hostMemAlloc(static_cast<uint32_t>(tableBytes)));
    if (table == nullptr) return FLT_NO_MEMORY;
    if (psdSeekExact(file, *position) != FLT_SUCCESS) {
        hostMemFree(table);
        return FLT_READ_FAILED;
    }
    if (readExact(file, table, static_cast<uint32_t>(tableBytes)) != FLT_SUCCESS) {
        hostMemFree(table);
        return FLT_INVALID_FORMAT;
    }
    // Three times the kept bytes hold every coded byte a sound row needs for them.
    const uint64_t codedCapacity = 3 * uint64_t{c.keptBytes};
    auto *coded = codedCapacity <= UINT32_MAX ? static_cast<uint8_t *>(hostMemAlloc(static_cast<uint32_t>(codedCapacity)))
                                              : nullptr;
    auto *row = coded != nullptr ? static_cast<uint8_t *>(hostMemAlloc(c.keptBytes)) : nullptr;
    if (row == nullptr) {
        hostMemFree(coded);
        hostMemFree(table);
        return FLT_NO_MEMORY;
    }
    uint64_t at = *position + tableBytes;
    uint64_t cursor = at;
    int32_t status = FLT_SUCCESS;
    for (uint32_t y = 0; y < c.storedRows; ++y) {
        const uint32_t count = psdGet16(table + 2 * y);
        if (y < c.keptRows) {
            // Counts are unsigned; one beyond the buffer is read as far as it
            // holds (more than a sound row needs) and the rest is passed over.
            const uint32_t taken = count < codedCapacity ? count : static_cast<uint32_t>(codedCapacity);
            status = readOnFrom(file, at, &cursor, coded, taken);
            if (status != FLT_SUCCESS) break;
            // A row whose bytes run out before it is complete is cut short data.
            if (unpackBitsRow(coded, taken, row, 1, c.keptBytes) < c.keptBytes) {
                status = FLT_READ_FAILED;
                break;
            }
            keepHighBytes(row, c.keptColumns, c.sampleBytes);
            status = storeRow(plane, row, y, c.keptColumns);
            if (status != FLT_SUCCESS) break;
        }
        at += count;
    }
    hostMemFree(row);
    hostMemFree(coded);
    hostMemFree(table);
    *position = at;
    return status;
}

}  // namespace

int32_t psdDecodeLayerChannels(HostBitmap *bitmaps, const ChannelInfo *channels, const LayerEntry *entry,
                               int32_t file, uint32_t sampleBytes, int16_t colorMode) {
    const int32_t start = tellPosition(file);
    if (start < 0) return FLT_READ_FAILED;
    uint64_t position = static_cast<uint64_t>(start);
    for (uint32_t p = 0; p < entry->channelCount; ++p) {
        uint8_t compression[2];
        if (readAt(file, position, compression, sizeof compression) != FLT_SUCCESS) return FLT_READ_FAILED;
        position += sizeof compression;
        const ChannelLayout layout = psdChannelLayout(entry, channels[p].id, sampleBytes);
        HostBitmap *plane = psdMergeTakesChannel(colorMode, channels[p].id) ? &bitmaps[p] : nullptr;
        int32_t status = FLT_SUCCESS;
        switch (psdGet16(compression)) {
        case PSD_COMPRESSION_RAW: status = decodeRaw(file, plane, layout, &position); break;
        case PSD_COMPRESSION_RUN_LENGTH: status = decodeRunLength(file, plane, layout, &position); break;
        default: return FLT_UNSUPPORTED_COMPRESSION;
        }
        if (status != FLT_SUCCESS) return status;
        if (position > INT32_MAX && p + 1 < entry->channelCount) return FLT_READ_FAILED;
    }
    return FLT_SUCCESS;
}
