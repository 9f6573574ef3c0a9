// The layer branch of a load: delivers the one layer a request names.
#pragma once

#include <cstdint>

#include "psdfilter.h"

// Called with the file open and positioned after the image data's compression
// word; closes the file on every return, and releases the request's Bitmap
// (hostBitmapFree) when it fails.
int32_t loadLayerRows(const LoadRequest *request, int32_t file, int16_t colorMode);
