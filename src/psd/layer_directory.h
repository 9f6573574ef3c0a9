// The layer directory: where a file's layer and mask section is, how many
// layers it holds and each layer record's geometry. The probe, the layer load
// path and the layer section writer share these records.
#pragma once

#include <cstdint>

struct LayerEntry {
    uint32_t recordPosition;  // absolute file offset of the record's first rectangle field
    int32_t top;              // layer rectangle in document pixels; bottom and right exclusive
    int32_t left;
    int32_t bottom;
    int32_t right;
    uint16_t channelCount;    // channel entries in the record
    uint32_t maskPresent;     // 1 when the record's layer mask data is not empty
    int32_t maskTop;          // mask rectangle; all 0 without a mask
    int32_t maskLeft;
    int32_t maskBottom;
    int32_t maskRight;
    uint32_t realMaskPresent; // 1 when the mask data holds the real (user) mask rectangle
    int32_t realMaskTop;      // real mask rectangle; all 0 without one
    int32_t realMaskLeft;
    int32_t realMaskBottom;
    int32_t realMaskRight;
};

struct LayerDirectory {
    uint16_t layerCount;   // absolute value of the file's signed layer count
    LayerEntry *entries;   // layerCount entries in file order, owned by the caller; null: count only
};

// The fields of a record after its geometry, for callers that describe a
// layer rather than load it.
struct LayerRecordFields {
    char blendModeKey[4];     // as stored
    uint8_t opacity;
    uint8_t clipping;
    uint8_t flags;            // bit 0 transparency protected, bit 1 hidden
    uint8_t maskDefaultColor; // 0 without a mask, or when the mask data is too short to hold it
    uint8_t maskFlags;
    uint32_t maskLength;      // bytes of layer mask data after its length field
    uint64_t extraStart;      // absolute offset of the layer mask data length
    uint32_t extraLength;     // bytes of extra data (mask data, blending ranges, name, blocks)
};

// Reads the record at `position` (fields may be null) and yields where the next
// one begins. FLT_READ_FAILED when the file ends inside the geometry, the blend
// fields, the mask length or a mask's rectangle.
int32_t psdReadLayerRecord(int32_t file, uint32_t position, LayerEntry *entry, LayerRecordFields *fields,
                           uint32_t *next);

// With entries null, reads the layer count into the directory; otherwise fills
// the entries for the layer count already there.
int32_t psdReadLayerDirectory(LayerDirectory *directory, int32_t file);

// The file's signed layer count; 0 when the section or its layer info is empty.
int32_t psdReadLayerCount(int32_t file, int16_t *layerCount);

// Fills directory->entries for directory->layerCount records.
int32_t psdReadLayerEntries(int32_t file, LayerDirectory *directory);

// Absolute offset of the layer and mask section's length field.
int32_t psdFindLayerSection(int32_t file, uint32_t *position);

// Absolute offset of the first byte after the layer and mask section, by its
// stored length: nothing of a layer's channel data can lie at or beyond it.
int32_t psdFindLayerSectionEnd(int32_t file, uint64_t *end);

// psdFindLayerSection(End), psdReadLayerCount and psdReadLayerEntries put the file
// back where they found it when they succeed.
