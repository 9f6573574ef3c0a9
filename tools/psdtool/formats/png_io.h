// PNG through libpng: whole images in (any colour type and depth), rows out.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "formats/byte_reader.h"
#include "files/file_stream.h"
#include "formats/image.h"

namespace psdtool {

// False where the build has no libpng: PNG files are then only recognised.
extern const bool kPngBuiltIn;

bool looksLikePng(std::span<const uint8_t> bytes);

// Decodes a PNG into `target` as 8-bit samples: 16-bit samples keep their high
// byte, low depths are expanded, an alpha channel or transparency entry dropped
// (Image::droppedAlpha tells), pHYs in dots per metre turned into dpi.
// Throws ToolError naming the input.
Image decodePng(ByteReader &in, PixelTarget &target);

// Writes the rows it receives straight to libpng, one png_write_row each.
class PngRowWriter : public RowSink {
public:
    explicit PngRowWriter(FileStream &out);
    ~PngRowWriter() override;
    void begin(const RowFormat &format) override;
    void writeRow(const uint8_t *row) override;
    void finish() override;

    struct State;  // libpng's objects and the stream (public for libpng's callbacks)

private:
    [[noreturn]] void fail();
    std::unique_ptr<State> state_;
};

}  // namespace psdtool
