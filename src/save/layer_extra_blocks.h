// What fltSaveLayers adds to a layer record: the name field from the layer's
// UTF-8 name, a Unicode name block with the whole name, and a section divider
// block for group markers. Sizes and bytes come from the same rules, so the
// plan's lengths and the bytes written agree.
#pragma once

#include <cstdint>

#include "psdfilter.h"

// Bytes of the record's name field and the blocks after it; 8 (the generated
// name alone) for a null extra or one without a name.
int64_t layerExtraTailSize(const LayerExtra *extra);

// FLT_INVALID_PARAMETER for a section kind this writer does not know.
int32_t checkLayerExtra(const LayerExtra &extra);

// Writes the name field and blocks of a layer with a name or a section kind
// (layerExtraTailSize bytes) through `sink`, which collects them.
struct RecordSink {
    int32_t file;
    int32_t status;    // FLT_SUCCESS until a write falls short
    uint32_t used;
    uint8_t bytes[512];
};
void putRecordBytes(RecordSink &sink, const void *bytes, uint32_t count);
void flushRecordSink(RecordSink &sink);
void putLayerExtraTail(RecordSink &sink, const LayerExtra &extra, int32_t index);
