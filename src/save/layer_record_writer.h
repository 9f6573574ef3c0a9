// One layer record of a saved document: rectangle, channel table, blend
// fields and the fixed extra data with the layer's generated name.
#pragma once

#include <cstdint>

#include "psd/layer_directory.h"
#include "psdfilter.h"

// The generated name field: a length byte and seven characters.
inline constexpr uint32_t LAYER_NAME_FIELD_SIZE = 8;

// Writes the record of layer `index` from its entry and, when not null, its
// LayerInfo (blend key, opacity, clipping; "norm", 255, 0 without). Each
// channel's data length is the rectangle's pixels plus the compression word.
// With an extra, its flags byte, and its name and section blocks in place of
// the generated name (layerExtraTailSize bytes). Adds the bytes written to
// *written; FLT_WRITE_FAILED when the write falls short.
int32_t writeLayerRecord(int32_t file, const LayerEntry &entry, const LayerInfo *info, int32_t index,
                         uint32_t *written, const LayerExtra *extra = nullptr);

// The 8-byte name field of layer `index`: length 7, "TARN", then the index
// printed with "%3d" and cut to its first three characters.
void layerNameField(int32_t index, uint8_t name[8]);
