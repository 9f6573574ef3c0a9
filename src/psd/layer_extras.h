// What a layer record's extra data says beyond its mask: the name, and the
// additional information blocks a description reports (Unicode name, section
// divider, fill opacity, and whether effects, type or a vector mask are there).
#pragma once

#include <cstdint>

#include "psd/layer_directory.h"

// The UTF-8 name of the record last read, terminated; grown with hostMemAlloc
// as names need, and freed with hostMemFree by its owner.
struct NameBuffer {
    char *bytes;
    uint32_t capacity;
};

struct LayerExtras {
    uint32_t nameLength;        // bytes of the name in the buffer, terminator not counted
    uint8_t fillOpacity;        // 255 without a fill opacity block
    uint8_t sectionKind;        // 0 layer, 1 open group, 2 closed group, 3 group end
    char sectionBlendKey[4];    // zeros unless the divider block names one
    uint8_t hasEffects;
    uint8_t hasType;
    uint8_t hasVectorMask;
};

// Unicode names longer than this many UTF-16 units keep their first ones.
inline constexpr uint32_t LAYER_NAME_MAX_UNITS = 65535;

// Reads the extras of the record whose fields are given. What does not fit the
// record's extra data, or a block that is malformed, ends what is read there
// and is no failure: the name stays the Pascal name (or empty) and the flags
// what was seen before. FLT_READ_FAILED only when a host read or seek fails,
// FLT_NO_MEMORY when the name buffer cannot grow.
int32_t psdReadLayerExtras(int32_t file, const LayerRecordFields &fields, NameBuffer *name, LayerExtras *extras);
