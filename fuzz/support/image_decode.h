// The body of the image-reader fuzz targets: an input decoded twice into a
// CountingTarget, once as a named file (its length known, alpha dropped) and
// once as a stream of unknown length into a target that keeps alpha.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/byte_reader.h"
#include "formats/image.h"

namespace psdfuzz {

using ImageDecoder = psdtool::Image (*)(psdtool::ByteReader &, psdtool::PixelTarget &);

// Limits as the other targets set them, the block cap at the target's image bound.
void setImageReaderLimits();

// Only ToolError may end a decode; every other way out is a fault.
void decodeEveryWay(const uint8_t *data, size_t size, ImageDecoder decoder);

}  // namespace psdfuzz
