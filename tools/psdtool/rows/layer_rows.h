// Turns the rows of a loaded layer into grey+alpha or RGBA rows: the layer's
// transparency plane (which the filter fills before the first row) becomes the
// alpha, 255 everywhere when the layer has none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/image.h"
#include "host/host_bitmap.h"

namespace psdtool {

// The output kind of a layer delivered at `bitsPerPixel`: 8 and 16 (grey
// documents) give grey+alpha, 24 and 32 (RGB and CMYK) RGBA. Throws ToolError
// naming `source` for any other depth.
RowKind layerRowKind(int32_t bitsPerPixel, const std::string &source);

class LayerRows {
public:
    // `format` carries the layer's size and the resolution; its kind is set
    // here. `transparency` is the record the load fills; it is read per row.
    LayerRows(RowFormat format, int32_t bitsPerPixel, const HostBitmap &transparency, std::string source);

    const RowFormat &format() const { return format_; }
    // One delivered row in, one output row out (valid until the next call).
    // Throws ToolError when the transparency plane does not match the rows.
    const uint8_t *convert(const uint8_t *row, int32_t rowIndex);

private:
    bool hasTransparency() const;
    RowFormat format_;
    int32_t bitsPerPixel_;
    const HostBitmap &transparency_;
    std::string source_;
    std::vector<uint8_t> alpha_;
    std::vector<uint8_t> line_;
};

}  // namespace psdtool
