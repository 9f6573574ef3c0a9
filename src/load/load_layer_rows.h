// The layer branch of a load: delivers the one layer a request names.
#pragma once

#include <cstdint>

#include "host/host_kernel.h"
#include "psdfilter.h"

// Called with the file open and positioned after the image data's compression
// word; closes the file on every return, and releases the request's Bitmap
// (hostBitmapFree) when it fails. Rows have the layer's size, at the request
// Bitmap's depth; an empty layer delivers none and succeeds. A row the host
// hands back short ends the load with 0. depth: the document's bits per channel.
// location: null to read the directory and walk to the layer's channel data;
// else where fltDescribeLayers found the layer (one without channel data
// offset walks too).
int32_t loadLayerRows(const LoadRequest *request, int32_t file, int16_t colorMode, int16_t depth,
                      const LayerLocation *location);

// Copies row `row` of the layer bitmap into buffer: 1 when the host copied a
// whole row (its bytes per line), else 0.
int32_t fetchLayerRow(const HostBitmap *layer, uint8_t *buffer, int32_t row);
