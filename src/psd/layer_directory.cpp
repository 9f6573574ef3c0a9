#include "psd/layer_directory.h"

#include "filter/host_io.h"
#include "psd/big_endian.h"
#include "psd/field_reader.h"
#include "psd/psd_layout.h"

int32_t psdFindLayerSection(int32_t file, uint32_t *position) {
    int32_t start = tellPosition(file);
    seekTo(file, PSD_HEADER_COLOR_MODE_LENGTH);
    int32_t status = psdSkipSection(file);  // colour mode data
    if (status == FLT_SUCCESS) status = psdSkipSection(file);  // image resources
    if (status != FLT_SUCCESS) return status;
    *position = static_cast<uint32_t>(tellPosition(file));
    hostFileSeek(file, start, HOST_SEEK_SET);
    return FLT_SUCCESS;
}

// Finds the layer and mask section and reads its length, leaving the file
// just past the length.
static int32_t readLayerSectionLength(int32_t file, uint32_t *section, uint32_t *length) {
    int32_t status = psdFindLayerSection(file, section);
    if (status != FLT_SUCCESS) return status;
    seekTo(file, *section);
    return psdReadU32(file, length);
}

int32_t psdFindLayerSectionEnd(int32_t file, uint64_t *end) {
    int32_t start = tellPosition(file);
    uint32_t section = 0, sectionLength = 0;
    int32_t status = readLayerSectionLength(file, &section, &sectionLength);
    if (status != FLT_SUCCESS) return status;
    *end = uint64_t{section} + 4 + sectionLength;
    hostFileSeek(file, start, HOST_SEEK_SET);
    return FLT_SUCCESS;
}

int32_t psdReadLayerCount(int32_t file, int16_t *layerCount) {
    int32_t start = tellPosition(file);
    uint32_t section = 0, sectionLength = 0;
    int32_t status = readLayerSectionLength(file, &section, &sectionLength);
    if (status != FLT_SUCCESS) return status;
    int16_t count = 0;
    if (sectionLength != 0) {
        // An empty layer info has no count field: the two bytes after it belong
        // to the global layer mask information.
        uint32_t layerInfoLength = 0;
        status = psdReadU32(file, &layerInfoLength);
        if (status != FLT_SUCCESS) return status;
        if (layerInfoLength != 0) {
            status = psdReadS16(file, &count);
            if (status != FLT_SUCCESS) return status;
        }
    }
    *layerCount = count;
    hostFileSeek(file, start, HOST_SEEK_SET);
    return FLT_SUCCESS;
}

// Reads one record's geometry and leaves the file at the next record.
static int32_t readLayerEntry(int32_t file, LayerEntry *entry) {
    entry->recordPosition = static_cast<uint32_t>(tellPosition(file));
    uint8_t head[PSD_LAYER_CHANNEL_ENTRIES_OFFSET];
    int32_t status = readExact(file, head, sizeof head);
    if (status != FLT_SUCCESS) return status;
    entry->top = psdGetS32(head);
    entry->left = psdGetS32(head + 4);
    entry->bottom = psdGetS32(head + 8);
    entry->right = psdGetS32(head + 12);
    entry->channelCount = psdGet16(head + 16);
    skipForward(file, PSD_CHANNEL_ENTRY_SIZE * entry->channelCount + PSD_LAYER_BLEND_FIELDS_SIZE);

    uint32_t extraLength = 0;
    status = psdReadU32(file, &extraLength);
    if (status != FLT_SUCCESS) return status;
    int32_t extraStart = tellPosition(file);
    uint32_t maskLength = 0;
    status = psdReadU32(file, &maskLength);
    if (status != FLT_SUCCESS) return status;
    if (maskLength != 0) {
        uint8_t rect[PSD_LAYER_MASK_RECT_SIZE];
        status = readExact(file, rect, sizeof rect);
        if (status != FLT_SUCCESS) return status;
        entry->maskPresent = 1;
        entry->maskTop = psdGetS32(rect);
        entry->maskLeft = psdGetS32(rect + 4);
        entry->maskBottom = psdGetS32(rect + 8);
        entry->maskRight = psdGetS32(rect + 12);
    } else {
        entry->maskPresent = 0;
        entry->maskTop = entry->maskLeft = entry->maskBottom = entry->maskRight = 0;
    }
    entry->realMaskPresent = 0;
    entry->realMaskTop = entry->realMaskLeft = entry->realMaskBottom = entry->realMaskRight = 0;
    // The real mask's rectangle follows the real flags and background; its
    // channel (-3) is stored with that size. A record cut short there is left
    // to the layer loader's reads, so the directory fails no earlier than before.
    uint8_t real[PSD_LAYER_MASK_RECT_SIZE];
    if (maskLength >= PSD_LAYER_REAL_MASK_MIN_LENGTH &&
        seekPast(file, static_cast<uint32_t>(extraStart), 4 + PSD_LAYER_REAL_MASK_RECT_OFFSET) >= 0 &&
        readExact(file, real, sizeof real) == FLT_SUCCESS) {
        entry->realMaskPresent = 1;
        entry->realMaskTop = psdGetS32(real);
        entry->realMaskLeft = psdGetS32(real + 4);
        entry->realMaskBottom = psdGetS32(real + 8);
        entry->realMaskRight = psdGetS32(real + 12);
    }
    seekPast(file, static_cast<uint32_t>(extraStart), extraLength);
    return FLT_SUCCESS;
}

int32_t psdReadLayerEntries(int32_t file, LayerDirectory *directory) {
    int32_t start = tellPosition(file);
    uint32_t section = 0;
    int32_t status = psdFindLayerSection(file, &section);
    if (status != FLT_SUCCESS) return status;
    seekPast(file, section, PSD_LAYER_RECORDS_OFFSET);
    for (uint32_t i = 0; i < directory->layerCount; ++i) {
        status = readLayerEntry(file, &directory->entries[i]);
        if (status != FLT_SUCCESS) return status;
    }
    hostFileSeek(file, start, HOST_SEEK_SET);
    return FLT_SUCCESS;
}

int32_t psdReadLayerDirectory(LayerDirectory *directory, int32_t file) {
    if (directory->entries != nullptr) return psdReadLayerEntries(file, directory);
    int16_t count = 0;
    int32_t status = psdReadLayerCount(file, &count);
    if (status != FLT_SUCCESS) return status;
    // A negative count only marks the merged image's transparency; the number is its size.
    directory->layerCount = static_cast<uint16_t>(count < 0 ? -static_cast<int32_t>(count) : count);
    return FLT_SUCCESS;
}
