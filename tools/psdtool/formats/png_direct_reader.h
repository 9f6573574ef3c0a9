// The PNG kinds psdtool meets most, decoded without libpng: 8 bits a sample,
// not interlaced, nothing to expand. The chunks' CRC-32s are checked as
// libpng checks them; the IDAT stream is gathered and inflated at once by
// libdeflate, several times faster than zlib's inflate on these files, then
// unfiltered in place.
#pragma once

#include <optional>

#include "formats/byte_reader.h"
#include "formats/image.h"

namespace psdtool {

// The image, or nothing (with nothing read) when the file is of another kind
// or its header is anything but plain: libpng then decodes it and says what
// is wrong. Throws ToolError naming the input for a file it has begun.
std::optional<Image> decodePngDirectly(ByteReader &in, PixelTarget &target);

}  // namespace psdtool
