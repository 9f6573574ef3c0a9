#include "load/load_layer.h"

#include <cstring>

#include "filter/host_io.h"
#include "load/channel_bitmaps.h"
#include "load/channel_geometry.h"
#include "load/channel_info.h"
#include "load/decode_layer_channels.h"
#include "load/merge_layer_channels.h"
#include "load/seek_layer_channel_data.h"
#include "psd/big_endian.h"
#include "psd/psd_layout.h"

namespace {

// A layer's bitmap has rows and columns a signed 32-bit size can hold.
bool fitsBitmap(int32_t from, int32_t to) {
    // Widened first, as the difference of two 32-bit edges can need 33 bits: from -2147483648 to
    // 2147483647 is 4294967295, which is refused. Empty and reversed edges are refused too.
    const int64_t span = static_cast<int64_t>(to) - from;
    return span > 0 && span <= INT32_MAX;
}

// Blend mode signature (not tested), key, opacity, clipping, flags, filler and
// the extra data length, read in one piece.
int32_t readBlendData(int32_t file, LayerInfo *info) {
    uint8_t blend[PSD_LAYER_BLEND_DATA_SIZE];
    if (readExact(file, blend, sizeof blend) != FLT_SUCCESS) return FLT_READ_FAILED;
    // Bytes 0 to 3 are the signature. info is written only after the whole block has been read, so
    // a short read leaves it unchanged.
    std::memcpy(info->blendModeKey, blend + 4, sizeof info->blendModeKey);
    info->opacity = blend[8];
    info->clipping = blend[9];
    return FLT_SUCCESS;
}

}  // namespace

int32_t psdReadLayerMaskHeader(int32_t file) {
    uint8_t header[PSD_LAYER_MASK_HEADER_SIZE];
    if (readExact(file, header, 4) != FLT_SUCCESS) return FLT_READ_FAILED;
    // With no mask data the record has just the length, and reading on would consume bytes that
    // belong to what follows.
    if (psdGetS32(header) <= 0) return FLT_SUCCESS;
    // The rest of the header, right after its length.
    return readExact(file, header + 4, sizeof header - 4) == FLT_SUCCESS ? FLT_SUCCESS : FLT_READ_FAILED;
}

int32_t psdLocateLayer(int32_t file, const LayerLocation *location, LayerEntry *entry) {
    uint32_t section = 0;
    uint64_t sectionEnd = 0;
    int32_t status = psdFindLayerSection(file, &section);
    if (status == FLT_SUCCESS) status = psdFindLayerSectionEnd(file, &sectionEnd);
    if (status != FLT_SUCCESS) return status;
    const uint64_t first = uint64_t{section} + PSD_LAYER_RECORDS_OFFSET;
    const uint64_t record = location->recordOffset, channelData = location->channelDataOffset;
    if (record < first || record >= sectionEnd || channelData < first || channelData > sectionEnd)
        return FLT_INVALID_PARAMETER;
    uint32_t next = 0;
    // Bytes that do not read as a record (running past the file) are not this
    // file's record; a host failing the read is taken the same way.
    if (psdReadLayerRecord(file, location->recordOffset, entry, nullptr, &next) != FLT_SUCCESS)
        return FLT_INVALID_PARAMETER;
    // Channel data follows the last record, so never comes before this one's end.
    return next <= sectionEnd && next <= channelData ? FLT_SUCCESS : FLT_INVALID_PARAMETER;
}

int32_t psdLoadLayer(HostBitmap *destination, LayerInfo *info, const LayerDirectory *directory, int32_t file,
                     int32_t index, int16_t colorMode, int16_t depth) {
    const ChannelDataPlace place{directory, index, 0};
    return psdLoadLayerFrom(destination, info, &directory->entries[index], &place, file, colorMode, depth);
}

int32_t psdLoadLayerFrom(HostBitmap *destination, LayerInfo *info, const LayerEntry *entry,
                         const ChannelDataPlace *place, int32_t file, int16_t colorMode, int16_t depth) {
    const uint32_t sampleBytes = psdLayerSampleBytes(depth);
    const int32_t start = tellPosition(file);

    ChannelInfo *channels = nullptr;
    int32_t status = psdReadChannelInfo(&channels, entry, file);
    if (status != FLT_SUCCESS) return status;
    status = readBlendData(file, info);
    if (status == FLT_SUCCESS) status = psdReadLayerMaskHeader(file);
    // Refused after the blend data, which the LayerInfo holds after any failure that follows it.
    if (status == FLT_SUCCESS && sampleBytes == 0) status = FLT_UNSUPPORTED_BITS_PER_PIXEL;
    if (status == FLT_SUCCESS && (!fitsBitmap(entry->left, entry->right) || !fitsBitmap(entry->top, entry->bottom)))
        status = FLT_INVALID_FORMAT;
    uint64_t sectionEnd = 0;
    if (status == FLT_SUCCESS) status = psdFindLayerSectionEnd(file, &sectionEnd);
    if (status == FLT_SUCCESS && place->directory != nullptr) {
        const LayerDirectory *directory = place->directory;
        status = psdSeekLayerChannelData(&directory->entries[directory->layerCount - 1], directory, place->index, file,
                                         sampleBytes, sectionEnd);
    } else if (status == FLT_SUCCESS) {
        status = psdSeekExact(file, place->offset);
    }
    // Channel data the file cannot hold is refused before planes are made for it.
    if (status == FLT_SUCCESS) status = psdCheckLayerChannelData(file, entry, channels, sampleBytes, sectionEnd);
    HostBitmap *bitmaps = nullptr;
    if (status == FLT_SUCCESS) status = psdCreateChannelBitmaps(&bitmaps, channels, entry, colorMode);
    if (status != FLT_SUCCESS) {
        hostMemFree(channels);
        return status;
    }
    status = psdDecodeLayerChannels(bitmaps, channels, entry, file, sampleBytes, colorMode);
    if (status == FLT_SUCCESS)
        status = psdMergeLayerChannels(destination, info->transparencyBitmap, entry, bitmaps, channels, colorMode);
    psdReleaseChannelBitmaps(bitmaps, entry->channelCount);
    if (status == FLT_SUCCESS) hostFileSeek(file, start, HOST_SEEK_SET);
    hostMemFree(channels);
    return status;
}
