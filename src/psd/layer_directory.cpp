#include "psd/layer_directory.h"

#include <cstring>

#include "filter/host_io.h"
#include "psd/big_endian.h"
#include "psd/field_reader.h"
#include "psd/psd_layout.h"

// The position returned is that of the layer section's own length field, not of the data after it.
int32_t psdFindLayerSection(int32_t file, uint32_t *position) {
    int32_t start = tellPosition(file);
    // The colour mode length ends the header block and is itself a section length, so the skipping
    // can start right on it.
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

namespace {

// Most records (a few channels, a mask) fit in this many bytes up to the real
// mask rectangle, so one read serves the whole fixed part.
constexpr uint32_t RECORD_WINDOW_SIZE = 128;

// The bytes of one record read at once from its start; a part beyond them is
// read on its own only when the window was full (the record is longer), since
// a window that came up short ended at the file's end.
struct RecordWindow {
    int32_t file;
    uint32_t position;
    uint32_t got;
    uint8_t bytes[RECORD_WINDOW_SIZE];
};

int32_t recordBytes(RecordWindow &window, uint64_t offset, uint8_t *out, uint32_t count) {
    if (offset + count <= window.got) {
        std::memcpy(out, window.bytes + offset, count);
        return FLT_SUCCESS;
    }
    if (window.got < RECORD_WINDOW_SIZE) return FLT_READ_FAILED;
    // A seek that did not land would read another record's bytes as this one's.
    const uint64_t target = window.position + offset;
    if (target > INT32_MAX || seekPast(window.file, window.position, static_cast<uint32_t>(offset)) !=
                                  static_cast<int32_t>(target))
        return FLT_READ_FAILED;
    return readExact(window.file, out, count);
}

}  // namespace

int32_t psdReadLayerRecord(int32_t file, uint32_t position, LayerEntry *entry, LayerRecordFields *fields,
                           uint32_t *next) {
    RecordWindow window;
    window.file = file;
    window.position = position;
    // Without the seek the window would hold bytes from elsewhere: nothing of it counts.
    const int32_t got = seekTo(file, position) == static_cast<int32_t>(position)
                            ? hostFileRead(file, window.bytes, RECORD_WINDOW_SIZE)
                            : 0;
    window.got = got > 0 ? static_cast<uint32_t>(got) : 0;

    entry->recordPosition = position;
    uint8_t head[PSD_LAYER_CHANNEL_ENTRIES_OFFSET];
    int32_t status = recordBytes(window, 0, head, sizeof head);
    if (status != FLT_SUCCESS) return status;
    entry->top = psdGetS32(head);
    entry->left = psdGetS32(head + 4);
    entry->bottom = psdGetS32(head + 8);
    entry->right = psdGetS32(head + 12);
    entry->channelCount = psdGet16(head + 16);

    const uint64_t blendOffset = PSD_LAYER_CHANNEL_ENTRIES_OFFSET + uint64_t{PSD_CHANNEL_ENTRY_SIZE} * entry->channelCount;
    uint8_t blend[PSD_LAYER_BLEND_DATA_SIZE];
    status = recordBytes(window, blendOffset, blend, sizeof blend);
    if (status != FLT_SUCCESS) return status;
    const uint32_t extraLength = psdGet32(blend + 12);
    const uint64_t extraOffset = blendOffset + PSD_LAYER_BLEND_DATA_SIZE;
    uint8_t maskHead[4 + PSD_LAYER_MASK_RECT_SIZE];
    status = recordBytes(window, extraOffset, maskHead, 4);
    if (status != FLT_SUCCESS) return status;
    const uint32_t maskLength = psdGet32(maskHead);
    entry->maskPresent = 0;
    entry->maskTop = entry->maskLeft = entry->maskBottom = entry->maskRight = 0;
    if (maskLength != 0) {
        status = recordBytes(window, extraOffset + 4, maskHead + 4, PSD_LAYER_MASK_RECT_SIZE);
        if (status != FLT_SUCCESS) return status;
        entry->maskPresent = 1;
        entry->maskTop = psdGetS32(maskHead + 4);
        entry->maskLeft = psdGetS32(maskHead + 8);
        entry->maskBottom = psdGetS32(maskHead + 12);
        entry->maskRight = psdGetS32(maskHead + 16);
    }
    entry->realMaskPresent = 0;
    entry->realMaskTop = entry->realMaskLeft = entry->realMaskBottom = entry->realMaskRight = 0;
    // The real mask's rectangle follows the real flags and background; its
    // channel (-3) is stored with that size. A record cut short there is left
    // to the layer loader's reads, so the directory fails no earlier than before.
    uint8_t real[PSD_LAYER_MASK_RECT_SIZE];
    if (maskLength >= PSD_LAYER_REAL_MASK_MIN_LENGTH &&
        recordBytes(window, extraOffset + 4 + PSD_LAYER_REAL_MASK_RECT_OFFSET, real, sizeof real) == FLT_SUCCESS) {
        entry->realMaskPresent = 1;
        entry->realMaskTop = psdGetS32(real);
        entry->realMaskLeft = psdGetS32(real + 4);
        entry->realMaskBottom = psdGetS32(real + 8);
        entry->realMaskRight = psdGetS32(real + 12);
    }
    if (fields != nullptr) {
        std::memcpy(fields->blendModeKey, blend + 4, 4);
        fields->opacity = blend[8];
        fields->clipping = blend[9];
        fields->flags = blend[10];
        fields->extraStart = position + extraOffset;
        fields->extraLength = extraLength;
        fields->maskLength = maskLength;
        // Default colour and mask flags follow the rectangle; like the real
        // rectangle they are only described, never required.
        uint8_t colour[2] = {0, 0};
        fields->maskDefaultColor = 0;
        fields->maskFlags = 0;
        if (maskLength >= PSD_LAYER_MASK_RECT_SIZE + 2 &&
            recordBytes(window, extraOffset + 4 + PSD_LAYER_MASK_RECT_SIZE, colour, 2) == FLT_SUCCESS) {
            fields->maskDefaultColor = colour[0];
            fields->maskFlags = colour[1];
        }
    }
    // Beyond what a signed 32-bit seek reaches the next read comes up short.
    const uint64_t end = position + extraOffset + extraLength;
    *next = end <= INT32_MAX ? static_cast<uint32_t>(end) : static_cast<uint32_t>(INT32_MAX);
    return FLT_SUCCESS;
}

int32_t psdReadLayerEntries(int32_t file, LayerDirectory *directory) {
    int32_t start = tellPosition(file);
    uint32_t section = 0;
    int32_t status = psdFindLayerSection(file, &section);
    if (status != FLT_SUCCESS) return status;
    const uint64_t first = uint64_t{section} + PSD_LAYER_RECORDS_OFFSET;
    uint32_t position = first <= INT32_MAX ? static_cast<uint32_t>(first) : static_cast<uint32_t>(INT32_MAX);
    for (uint32_t i = 0; i < directory->layerCount; ++i) {
        status = psdReadLayerRecord(file, position, &directory->entries[i], nullptr, &position);
        if (status != FLT_SUCCESS) return status;
    }
    hostFileSeek(file, start, HOST_SEEK_SET);
    return FLT_SUCCESS;
}

int32_t psdReadLayerDirectory(LayerDirectory *directory, int32_t file) {
    if (directory->entries != nullptr) return psdReadLayerEntries(file, directory);
    // The count is negated in 32 bits below: -3 gives 3, and -32768 gives 32768, which would not
    // fit int16_t but does fit uint16_t.
    int16_t count = 0;
    int32_t status = psdReadLayerCount(file, &count);
    if (status != FLT_SUCCESS) return status;
    // A negative count only marks the merged image's transparency; the number is its size.
    directory->layerCount = static_cast<uint16_t>(count < 0 ? -static_cast<int32_t>(count) : count);
    return FLT_SUCCESS;
}
