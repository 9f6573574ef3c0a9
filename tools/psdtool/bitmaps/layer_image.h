// One layer's pixels as the save wants them: a host bitmap of the image
// (8-bit grey or palette, 24-bit colour, or 32-bit colour whose fourth byte
// the save ignores) and, when the image has any transparency, an 8-bit
// transparency bitmap of the same size.
#pragma once

#include <optional>
#include <string>

#include "host/host_raii.hpp"
#include "formats/image.h"

namespace psdtool {

struct LayerImage {
    host::OwnedBitmap pixels;
    host::OwnedBitmap alpha;  // no storage when the layer is opaque
    ImageNature nature = ImageNature::Gray;
    int32_t width = 0;
    int32_t height = 0;
    std::optional<int32_t> xDpi, yDpi;  // from the file, when it says

    bool hasColour() const { return nature == ImageNature::Colour || nature == ImageNature::Palette; }
    bool hasAlpha() const { return alpha->pixels != nullptr; }
};

// Decodes a PNG or Netpbm file ("-": standard input). Alpha, a palette's or
// grey image's tRNS included, becomes the transparency bitmap. Throws ToolError.
LayerImage readLayerImage(const std::string &name);

// A layer with no pixels (a manifest's null file): 0 x 0, grey.
LayerImage emptyLayerImage();

}  // namespace psdtool
