// The layer and mask information section of a document saved with layers.
#pragma once

#include <cstdint>

#include "psdfilter.h"

// Writes the whole section at the current file position from the request's
// layer list; on success the file is positioned at the section's end.
// extras (LayerCount records, or null) add names, flags and section blocks.
int32_t psdWriteLayerSection(int32_t file, const SaveRequest *request, const LayerExtra *extras = nullptr);
