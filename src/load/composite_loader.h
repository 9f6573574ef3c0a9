// The body of fltLoad: opens the file, walks to the image data, describes the
// rows in the request's Bitmap (palette, colour count, orientation, 16-bit
// range), then delivers the composite image or the requested layer.
#pragma once

#include <cstdint>

#include "psdfilter.h"

int32_t loadPsdImage(LoadRequest *request);

// loadPsdImage for the layer the request names, found at `location` (see
// fltLoadLayerAt) rather than by the layer directory's walk.
int32_t loadPsdLayerAt(LoadRequest *request, const LayerLocation *location);
