// An input image as the save wants it, a layer's or the main image's: a host
// bitmap of the image (8-bit grey or palette, 24-bit colour, or 32-bit colour
// whose fourth byte the save ignores) and, when alpha is kept and the image
// has any transparency, an 8-bit transparency bitmap of the same size.
#pragma once

#include <optional>
#include <string>

#include "formats/image.h"
#include "host/host_raii.hpp"

namespace psdtool {

struct LayerImage {
    host::OwnedBitmap pixels;
    host::OwnedBitmap alpha;  // no storage when the layer is opaque
    ImageNature nature = ImageNature::Gray;
    int32_t width = 0;
    int32_t height = 0;
    std::optional<int32_t> xDpi, yDpi;  // from the file, when it says
    bool droppedAlpha = false;  // Alpha::Drop or OnWhite, and the source had transparency
    bool reducedDepth = false;  // the source had samples of more than 8 bits, reduced to 8

    bool hasColour() const { return nature == ImageNature::Colour || nature == ImageNature::Palette; }
    bool hasAlpha() const { return alpha->pixels != nullptr; }
};

enum class Alpha {
    Keep,     // as the transparency bitmap
    Drop,     // removed by the decoder, the colours as they are
    OnWhite,  // the colours put on white (c x a + 255 x (1 - a)), a palette's in the palette
};

// Decodes a PNG or Netpbm file ("-": standard input). With Alpha::Keep,
// alpha, a palette's or grey image's tRNS included, becomes the transparency
// bitmap; with Alpha::OnWhite there is none, and droppedAlpha says the colours
// were put on white; with Alpha::Drop the decoder removes it. Pixels come at 8
// or 24 bits, or at 32 with Alpha::Keep.
// Throws ToolError.
LayerImage readLayerImage(const std::string &name, Alpha alpha = Alpha::Keep);

// hostBitmapConvertDepth of `source` to `bitsPerPixel` into `destination`
// (which may be `source`); false when the host refuses, out of room.
bool convertDepth(HostBitmap &destination, HostBitmap &source, int32_t bitsPerPixel);

// A layer with no pixels (a manifest's null file): 0 x 0, grey.
LayerImage emptyLayerImage();

}  // namespace psdtool
