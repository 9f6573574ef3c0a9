// PNG: whole images in through libpng (any colour type and depth); rows out
// through psdtool's own chunk writer, the rows packed by zlib in bands.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "formats/byte_reader.h"
#include "files/file_stream.h"
#include "formats/image.h"
#include "formats/png_settings.h"

namespace psdtool {

// False where the build has no libpng: PNG files are then only recognised.
extern const bool kPngBuiltIn;

bool looksLikePng(std::span<const uint8_t> bytes);

// Decodes a PNG into `target` as 8-bit samples: 16-bit samples keep their high
// byte, low depths are expanded, an alpha channel or transparency entry dropped
// (Image::droppedAlpha tells), pHYs in dots per metre turned into dpi.
// Throws ToolError naming the input.
Image decodePng(ByteReader &in, PixelTarget &target);

// Writes the rows it receives as a PNG of the format's kind (1-bit, 8- or
// 16-bit grey, grey+alpha, palette with tRNS when an entry is translucent, RGB,
// RGBA; pHYs when the format has a resolution). Holds a few bands of rows at
// most, never the image. Failures throw ToolError; the file is then partial.
class PngRowWriter : public RowSink {
public:
    explicit PngRowWriter(FileStream &out, PngSettings settings = {});
    ~PngRowWriter() override;
    void begin(const RowFormat &format) override;
    void writeRow(const uint8_t *row) override;
    void finish() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace psdtool
