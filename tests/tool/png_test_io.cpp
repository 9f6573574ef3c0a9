/*
 * Decodes a PNG into plain vectors and encodes one from rows that are already packed, both through
 * libpng. The two public functions own the FILE and the libpng structures, and pass them to a
 * helper that does the work between opening and cleaning up. libpng reports fatal errors by
 * longjmp, so each helper sets its jump point first and turns a jump into a false return. The
 * reader answers a failure with an empty result, the writer with an exception.
 */
#include "png_test_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

namespace tooltest {

namespace {

// Palette images are "P" at any bit depth. Combinations not listed, such as 16-bit RGB, give "?",
// and decoding still goes on.
std::string kindOf(int colourType, int bitDepth) {
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth == 1) return "1";
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth == 8) return "L";
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth == 16) return "I;16";
    if (colourType == PNG_COLOR_TYPE_PALETTE) return "P";
    if (colourType == PNG_COLOR_TYPE_RGB && bitDepth == 8) return "RGB";
    if (colourType == PNG_COLOR_TYPE_RGB_ALPHA && bitDepth == 8) return "RGBA";
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA && bitDepth == 8) return "LA";
    return "?";
}

bool decode(png_structp png, png_infop info, std::FILE *file, PngPixels &out) {
    // Has to precede the libpng calls below: an error in one of them comes back here with a
    // nonzero value.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    // By default libpng only warns about a bad CRC in an ancillary chunk and drops the chunk;
    // quitting in both cases makes such a file fail. Turning benign errors into real ones on the
    // next line is strict in the same way.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_benign_errors(png, 0);
    // The identity transform leaves samples packed as in the file, which storedRows and the bit
    // arithmetic below rely on.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    const int colourType = png_get_color_type(png, info), bitDepth = png_get_bit_depth(png, info);
    out.kind = kindOf(colourType, bitDepth);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    png_colorp palette = nullptr;
    int colours = 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_get_PLTE(png, info, &palette, &colours);
        for (int i = 0; i < colours; ++i) out.palette.insert(out.palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
        png_bytep alpha = nullptr;
        int alphas = 0;
        // tRNS may have fewer entries than the palette; the entries past its end are opaque, so
        // the two vectors can differ in length.
        if (png_get_tRNS(png, info, &alpha, &alphas, nullptr) != 0) out.paletteAlpha.assign(alpha, alpha + alphas);
    }
    int unitType = 0;
    out.hasPhys = png_get_pHYs(png, info, &out.xPerMetre, &out.yPerMetre, &unitType) != 0;
    out.channels = colourType == PNG_COLOR_TYPE_PALETTE ? 3 : png_get_channels(png, info);
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < out.height; ++y) {
        const png_bytep row = rows[y];
        // Copied because the rows belong to libpng and are freed with its structures in readPng.
        out.storedRows.emplace_back(row, row + png_get_rowbytes(png, info));
        for (int x = 0; x < out.width; ++x) {
            if (colourType == PNG_COLOR_TYPE_PALETTE) {
                // Pixels are packed from the high bits down. At 2 bits, pixel 5 is in byte 5 * 2 /
                // 8 = 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
                const uint8_t index = bitDepth == 8 ? row[x] : static_cast<uint8_t>(row[x * bitDepth / 8] >> (8 - bitDepth - x * bitDepth % 8) & ((1 << bitDepth) - 1));
                out.indices.push_back(index);
                // An index past the palette's end gives black instead of a read outside the
                // vector.
                for (int c = 0; c < 3; ++c) out.samples.push_back(index < colours ? out.palette[3 * index + c] : 0);
            } else if (bitDepth == 1) {
                // Pixel 10 is bit 7 - 2 = 5 of byte 1.
                out.samples.push_back((row[x / 8] >> (7 - x % 8) & 1) ? 255 : 0);
            } else if (bitDepth == 16) {
                for (int c = 0; c < out.channels; ++c) {
                    // 16-bit samples are stored high byte first: 0x12 0x34 becomes 0x1234.
                    const png_bytep s = row + 2 * (x * out.channels + c);
                    out.samples.push_back(static_cast<uint16_t>(s[0] << 8 | s[1]));
                }
            } else {
                for (int c = 0; c < out.channels; ++c) out.samples.push_back(row[x * out.channels + c]);
            }
        }
    }
    return true;
}

bool encode(png_structp png, png_infop info, std::FILE *file, const TestPng &image) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // An incomplete triple at the end is ignored: seven bytes give two entries.
    for (size_t i = 0; i + 2 < image.palette.size(); i += 3)
        palette.push_back({image.palette[i], image.palette[i + 1], image.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!image.paletteAlpha.empty())
        png_set_tRNS(png, info, image.paletteAlpha.data(), static_cast<int>(image.paletteAlpha.size()), nullptr);
    if (image.xPerMetre != 0 && image.yPerMetre != 0)
        png_set_pHYs(png, info, image.xPerMetre, image.yPerMetre, PNG_RESOLUTION_METER);
    // Writes the chunks set so far, so palette, tRNS and pHYs have to be set before it. The rows
    // that follow must number image.height, each long enough for the width and format.
    png_write_info(png, info);
    for (const auto &row : image.rows) png_write_row(png, row.data());
    png_write_end(png, info);
    return true;
}

}  // namespace

PngPixels readPng(const std::string &path) {
    PngPixels out;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Drops anything filled before the failure, so the caller sees kind "" and not a partial
    // image.
    if (!decode(png, info, file, out)) out = PngPixels{};
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

void writePng(const std::string &path, const TestPng &image) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot create " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool written = encode(png, info, file, image);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    // Thrown only after the structures are destroyed and the file closed, so a failure leaks
    // neither; the incomplete file stays at `path`.
    if (!written) throw std::runtime_error("cannot write " + path);
}

}  // namespace tooltest
