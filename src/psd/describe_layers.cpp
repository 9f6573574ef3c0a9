#include "psd/describe_layers.h"

#include <cstring>

#include "filter/host_io.h"
#include "load/channel_geometry.h"
#include "load/read_at.h"
#include "load/seek_layer_channel_data.h"
#include "psd/big_endian.h"
#include "psd/file_header.h"
#include "psd/layer_directory.h"
#include "psd/layer_extras.h"
#include "psd/probe.h"
#include "psd/psd_layout.h"

namespace {

// What the walk holds between records; released in one place.
struct Walk {
    NameBuffer name{nullptr, 0};
    LayerChannelDescription *channels = nullptr;
    uint32_t channelCapacity = 0;
};

int32_t finish(Walk &walk, int32_t status) {
    hostMemFree(walk.name.bytes);
    hostMemFree(walk.channels);
    return status;
}

// The record's channel table into walk.channels, read in small pieces.
int32_t readChannels(int32_t file, uint32_t position, uint32_t count, Walk &walk) {
    if (count > walk.channelCapacity) {
        auto *grown = static_cast<LayerChannelDescription *>(hostMemAlloc(count * sizeof(LayerChannelDescription)));
        if (grown == nullptr) return FLT_NO_MEMORY;
        hostMemFree(walk.channels);
        walk.channels = grown;
        walk.channelCapacity = count;
    }
    const uint64_t table = uint64_t{position} + PSD_LAYER_CHANNEL_ENTRIES_OFFSET;
    // The record was read past its table, so a table that does not arrive is a failed host.
    if (count == 0) return FLT_SUCCESS;
    if (seekPast(file, position, PSD_LAYER_CHANNEL_ENTRIES_OFFSET) != static_cast<int32_t>(table))
        return FLT_READ_FAILED;
    uint8_t chunk[PSD_CHANNEL_ENTRY_SIZE * 64];
    for (uint32_t done = 0; done < count;) {
        uint32_t n = count - done < 64 ? count - done : 64;
        int32_t status = readExact(file, chunk, n * PSD_CHANNEL_ENTRY_SIZE);
        if (status != FLT_SUCCESS) return status;
        for (uint32_t k = 0; k < n; ++k) {
            LayerChannelDescription &channel = walk.channels[done + k];
            channel.id = psdGetS16(chunk + PSD_CHANNEL_ENTRY_SIZE * k);
            channel.reserved = 0;
            channel.length = psdGet32(chunk + PSD_CHANNEL_ENTRY_SIZE * k + 2);
        }
        done += n;
    }
    return FLT_SUCCESS;
}

int32_t seekExactly(int32_t file, uint64_t target) {
    if (target > INT32_MAX) return FLT_READ_FAILED;
    return hostFileSeek(file, static_cast<int32_t>(target), HOST_SEEK_SET) == static_cast<int32_t>(target)
               ? FLT_SUCCESS
               : FLT_READ_FAILED;
}

// The first record's offset and the layer count, found again with every seek
// checked: the probe lets a failed seek pass, which here would walk records
// from the wrong place and report them as a success.
int32_t findFirstRecord(int32_t file, uint32_t *first, uint32_t *count) {
    uint64_t at = PSD_HEADER_COLOR_MODE_LENGTH;
    uint8_t word[4];
    for (int section = 0; section < 2; ++section) {  // colour mode data, image resources
        int32_t status = seekExactly(file, at);
        if (status == FLT_SUCCESS) status = readExact(file, word, 4);
        if (status != FLT_SUCCESS) return status;
        at += 4 + uint64_t{psdGet32(word)};
    }
    uint8_t head[PSD_LAYER_RECORDS_OFFSET];
    int32_t status = seekExactly(file, at);
    if (status == FLT_SUCCESS) status = readExact(file, head, sizeof head);
    if (status != FLT_SUCCESS) return status;
    const int16_t stored = psdGetS16(head + 8);
    *count = static_cast<uint32_t>(stored < 0 ? -static_cast<int32_t>(stored) : stored);
    *first = static_cast<uint32_t>(at + PSD_LAYER_RECORDS_OFFSET);
    return FLT_SUCCESS;
}

// Follows fltLoad's walk over the channel data one layer at a time, so every
// layer's channel data offset costs one layer's walk. Once the walk cannot go
// on (a host failure, data it refuses, a position out of reach) the offsets
// that follow are 0: a located load then walks, and fails, as fltLoad does.
struct ChannelDataWalk {
    uint64_t position = 0;  // 0: not known
    uint64_t sectionEnd = 0;
    uint32_t sampleBytes = 0;
};

// The end of the last record is where the first layer's channel data starts.
ChannelDataWalk startChannelDataWalk(int32_t file, uint32_t first, uint32_t count) {
    ChannelDataWalk walk;
    uint8_t block[PSD_HEADER_BLOCK_SIZE];
    if (readAt(file, 0, block, sizeof block) != FLT_SUCCESS) return walk;
    PsdHeader header;
    psdDecodeHeader(block, &header);
    walk.sampleBytes = psdLayerSampleBytes(header.depth);
    if (walk.sampleBytes == 0 || psdFindLayerSectionEnd(file, &walk.sectionEnd) != FLT_SUCCESS) return walk;
    uint32_t position = first;
    for (uint32_t i = 0; i < count; ++i) {
        LayerEntry entry;
        uint32_t next = 0;
        if (psdReadLayerRecord(file, position, &entry, nullptr, &next) != FLT_SUCCESS || next > walk.sectionEnd)
            return walk;
        position = next;
    }
    // A 32-bit seek reaches positions below INT32_MAX only (the record reader holds ends there).
    if (position < INT32_MAX) walk.position = position;
    return walk;
}

void passChannelData(int32_t file, const LayerEntry &entry, ChannelDataWalk &walk) {
    if (walk.position == 0) return;
    if (psdPassLayerChannelData(file, &entry, walk.sampleBytes, walk.sectionEnd, &walk.position) != FLT_SUCCESS ||
        walk.position > walk.sectionEnd || walk.position >= INT32_MAX)
        walk.position = 0;
}

void fillDescription(int32_t index, const LayerEntry &entry, const LayerRecordFields &fields,
                     const LayerExtras &extras, const Walk &walk, LayerDescription *layer) {
    std::memset(layer, 0, sizeof *layer);
    layer->size = sizeof *layer;
    layer->index = index;
    layer->top = entry.top;
    layer->left = entry.left;
    layer->bottom = entry.bottom;
    layer->right = entry.right;
    layer->opacity = fields.opacity;
    layer->fillOpacity = extras.fillOpacity;
    layer->clipping = fields.clipping;
    layer->flags = fields.flags;
    std::memcpy(layer->blendModeKey, fields.blendModeKey, 4);
    layer->hidden = (fields.flags & FLT_LAYER_FLAG_HIDDEN) != 0 ? 1 : 0;
    layer->sectionKind = extras.sectionKind;
    std::memcpy(layer->sectionBlendKey, extras.sectionBlendKey, 4);
    layer->hasMask = entry.maskPresent != 0 ? 1 : 0;
    layer->maskDefaultColor = fields.maskDefaultColor;
    layer->maskTop = entry.maskTop;
    layer->maskLeft = entry.maskLeft;
    layer->maskBottom = entry.maskBottom;
    layer->maskRight = entry.maskRight;
    layer->hasEffects = extras.hasEffects;
    layer->hasType = extras.hasType;
    layer->hasVectorMask = extras.hasVectorMask;
    layer->channelCount = entry.channelCount;
    layer->nameLength = extras.nameLength;
    layer->name = walk.name.bytes;
    layer->channels = entry.channelCount != 0 ? walk.channels : nullptr;
    layer->recordOffset = entry.recordPosition;
}

using ProbeFunction = int32_t (*)(int32_t, ImageFileInfo *, const LoadRequest *);

int32_t describeAfter(ProbeFunction probe, int32_t file, LayerDescriptionCallback callback, FltHostValue userData) {
    // The probe's checks and layer count, so the two agree on every file.
    ImageFileInfo info;
    std::memset(&info, 0, sizeof info);
    int32_t status = probe(file, &info, nullptr);
    if (status != FLT_SUCCESS || info.LayerCount == 0) return status;
    uint32_t position = 0, count = 0;
    status = findFirstRecord(file, &position, &count);
    if (status == FLT_SUCCESS && count != info.LayerCount) status = FLT_READ_FAILED;
    if (status != FLT_SUCCESS) return status;

    Walk walk;
    ChannelDataWalk channelData = startChannelDataWalk(file, position, count);
    for (uint32_t i = 0; i < info.LayerCount; ++i) {
        LayerEntry entry;
        LayerRecordFields fields;
        uint32_t next = 0;
        status = psdReadLayerRecord(file, position, &entry, &fields, &next);
        if (status == FLT_SUCCESS) status = readChannels(file, position, entry.channelCount, walk);
        LayerExtras extras;
        if (status == FLT_SUCCESS) status = psdReadLayerExtras(file, fields, &walk.name, &extras);
        if (status != FLT_SUCCESS) return finish(walk, status);
        LayerDescription layer;
        fillDescription(static_cast<int32_t>(i), entry, fields, extras, walk, &layer);
        // A record that runs past the section cannot be located: its load walks.
        const bool located = channelData.position != 0 && next <= channelData.sectionEnd;
        layer.channelDataOffset = located ? static_cast<uint32_t>(channelData.position) : 0;
        status = callback(&layer, userData);
        if (status != FLT_SUCCESS) return finish(walk, status);
        passChannelData(file, entry, channelData);
        position = next;
    }
    return finish(walk, FLT_SUCCESS);
}

}  // namespace

int32_t psdDescribeLayers(int32_t file, LayerDescriptionCallback callback, FltHostValue userData) {
    return describeAfter(psdProbe, file, callback, userData);
}

int32_t psdDescribeLayerDocument(int32_t file, LayerDescriptionCallback callback, FltHostValue userData) {
    return describeAfter(psdProbeLayerDocument, file, callback, userData);
}
