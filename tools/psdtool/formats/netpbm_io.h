// Netpbm images: PBM (P1, P4), PGM (P2, P5), PPM (P3, P6) and PAM (P7) in,
// PAM, PBM, PGM or PPM rows out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/file_stream.h"
#include "formats/byte_reader.h"
#include "formats/image.h"

namespace psdtool {

bool looksLikeNetpbm(std::span<const uint8_t> bytes);

// Decodes the first image of a Netpbm file into `target` as 8-bit samples (any
// maxval is rescaled); an alpha channel of a PAM is dropped. Throws ToolError.
Image decodeNetpbm(ByteReader &in, PixelTarget &target);

enum class NetpbmFlavour {
    Pam,  // GRAYSCALE(_ALPHA), RGB or RGB_ALPHA; palettes expanded, bitmap mode as 0/255 grey
    Pbm,  // bitmap-mode images only
    Pgm,  // grey images (bitmap mode as 0/255)
    Ppm,  // anything without alpha, grey and palettes expanded to RGB
};

class NetpbmRowWriter : public RowSink {
public:
    NetpbmRowWriter(FileStream &out, NetpbmFlavour flavour);
    void begin(const RowFormat &format) override;
    void writeRow(const uint8_t *row) override;
    void finish() override;

private:
    enum class Samples { Bits, Gray8, Gray16, GrayAlpha, Rgb, Rgba };
    FileStream &out_;
    NetpbmFlavour flavour_;
    RowFormat format_;
    Samples samples_ = Samples::Rgb;
    std::vector<uint8_t> line_;
};

}  // namespace psdtool
