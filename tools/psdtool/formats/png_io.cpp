#include "formats/png_io.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "formats/host_limits.h"
#include "formats/png_direct_reader.h"
#include "report/tool_error.h"

namespace psdtool {

const bool kPngBuiltIn = true;

namespace {

// libpng reports errors by longjmp; the message is kept here first. Code between
// setjmp and the libpng calls it guards creates no objects with destructors.
struct ErrorSink {
    std::string message;
};

void onPngError(png_structp png, png_const_charp message) {
    auto *sink = static_cast<ErrorSink *>(png_get_error_ptr(png));
    if (sink != nullptr) sink->message = message != nullptr ? message : "libpng error";
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

struct StreamReader {
    ByteReader &in;
    std::string streamError;  // a failed read of the stream itself
};

void readFromStream(png_structp png, png_bytep out, png_size_t count) {
    auto *reader = static_cast<StreamReader *>(png_get_io_ptr(png));
    size_t got = 0;
    try {
        got = reader->in.read(out, count);
    } catch (const ToolError &error) {
        reader->streamError = error.what();
    }
    if (got != count) png_error(png, "unexpected end of file");
}

int32_t dpiFromDotsPerMetre(png_uint_32 perMetre) {
    const double dpi = std::round(static_cast<double>(perMetre) * 0.0254);
    return static_cast<int32_t>(std::min(dpi, 65535.0));
}

// The decoder's libpng objects, destroyed whichever way decoding ends.
struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

struct HeaderFacts {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    bool transparency = false;
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
    int resolutionUnit = -1;
    png_colorp palette = nullptr;
    int paletteCount = 0;
    png_bytep paletteAlpha = nullptr;
    int paletteAlphaCount = 0;
    int passes = 1;  // seven for an interlaced image
};

// Reads the header chunks (IHDR, PLTE, tRNS, pHYs) and nothing else yet.
bool readHeader(png_structp png, png_infop info, HeaderFacts &facts) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, 0x7fffffffu, 0x7fffffffu);
    // libpng allocates a text or profile chunk at its stated length before it
    // reads it: a 100-byte file naming a zTXt chunk of 1.3 GB took that much,
    // outside the host's caps. psdtool uses none of them, so they are passed
    // over unread (tRNS and pHYs are still read).
    static const png_byte unused[] =
        "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0"
        "pCAL\0sCAL\0sBIT\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, unused, static_cast<int>(sizeof unused / 5));
    png_read_info(png, info);
    png_get_IHDR(png, info, &facts.width, &facts.height, &facts.bitDepth, &facts.colourType, &facts.interlace,
                 nullptr, nullptr);
    facts.transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (png_get_valid(png, info, PNG_INFO_pHYs) != 0)
        png_get_pHYs(png, info, &facts.xPerMetre, &facts.yPerMetre, &facts.resolutionUnit);
    if (facts.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_get_PLTE(png, info, &facts.palette, &facts.paletteCount);
        if (facts.transparency)
            png_get_tRNS(png, info, &facts.paletteAlpha, &facts.paletteAlphaCount, nullptr);
    }
    return true;
}

// Sets the transforms to 8-bit samples, without alpha unless the target keeps
// it (then palettes and tRNS become colour and alpha). libpng makes its row
// buffers here, so the size must have been checked before.
bool setTransforms(png_structp png, png_infop info, HeaderFacts &facts, bool keepAlpha, bool mattePalette) {
    if (setjmp(png_jmpbuf(png))) return false;
    if (facts.bitDepth == 16) png_set_strip_16(png);
    if (facts.bitDepth < 8) {
        if (facts.colourType == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
        else png_set_packing(png);
    }
    const bool hasAlpha = (facts.colourType & PNG_COLOR_MASK_ALPHA) != 0 || facts.transparency;
    if (keepAlpha && hasAlpha && facts.colourType == PNG_COLOR_TYPE_PALETTE && mattePalette) {
        // The indices as they are; the decoder puts the palette on white.
    } else if (keepAlpha && hasAlpha) {
        if (facts.colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
        if (facts.transparency) png_set_tRNS_to_alpha(png);
    } else if ((facts.colourType & PNG_COLOR_MASK_ALPHA) != 0) {
        png_set_strip_alpha(png);
    }
    facts.passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

// Row by row into the target, every pass over every row, so no array of row
// pointers (8 bytes a row, outside the host's accounting) is ever made.
bool readRows(png_structp png, png_infop info, int passes, png_uint_32 height, PixelTarget &target) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, target.row(static_cast<int32_t>(y)), nullptr);
    png_read_end(png, info);
    return true;
}

// Rows of a non-interlaced image one at a time, each asked for when it comes.
bool readRowsInOrder(png_structp png, png_infop info, png_uint_32 height, PixelTarget &target) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, target.row(static_cast<int32_t>(y)), nullptr);
        target.rowDone(static_cast<int32_t>(y));
    }
    png_read_end(png, info);
    return true;
}

}  // namespace

bool looksLikePng(std::span<const uint8_t> bytes) {
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

Image decodePng(ByteReader &in, PixelTarget &target) {
    if (std::optional<Image> image = decodePngDirectly(in, target)) return *std::move(image);
    const std::string displayName = in.displayName();
    ErrorSink errors;
    StreamReader reader{in, {}};
    ReadStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, onPngError, onPngWarning);
    if (structs.png == nullptr) throw fileError(displayName, "out of memory");
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr) throw fileError(displayName, "out of memory");
    png_set_read_fn(structs.png, &reader, readFromStream);
#if defined(PNG_IGNORE_ADLER32)
    // Every compressed byte is already checked by its chunk's CRC-32: the zlib
    // stream's Adler-32 would be a second pass over all the inflated rows.
    png_set_option(structs.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    auto failure = [&]() {
        if (!reader.streamError.empty()) return ToolError(reader.streamError);
        return fileError(displayName, "bad PNG: " + errors.message);
    };

    HeaderFacts facts;
    if (!readHeader(structs.png, structs.info, facts)) throw failure();
    if (facts.width == 0 || facts.height == 0 || facts.width > 0x7fffffffu || facts.height > 0x7fffffffu)
        throw fileError(displayName, "bad PNG: unusable size");
    checkSaveableSides(facts.width, facts.height, displayName);
    const bool colour = (facts.colourType & PNG_COLOR_MASK_COLOR) != 0 && facts.colourType != PNG_COLOR_TYPE_PALETTE;
    checkFitsHostLimits(facts.width, facts.height, colour ? 24 : 8, displayName);
    if (!setTransforms(structs.png, structs.info, facts, target.keepsAlpha(), target.mattesPalette())) throw failure();

    Image image;
    image.width = static_cast<int32_t>(facts.width);
    image.height = static_cast<int32_t>(facts.height);
    if (facts.colourType == PNG_COLOR_TYPE_PALETTE) {
        image.nature = ImageNature::Palette;
        image.channels = 1;
        for (int i = 0; i < facts.paletteCount; ++i)
            image.palette.push_back({facts.palette[i].red, facts.palette[i].green, facts.palette[i].blue});
        for (int i = 0; i < facts.paletteAlphaCount; ++i)
            if (facts.paletteAlpha[i] != 255) image.droppedAlpha = true;
        if (target.keepsAlpha() && target.mattesPalette())
            for (int i = 0; i < facts.paletteAlphaCount && i < facts.paletteCount; ++i) {
                Colour &c = image.palette[static_cast<size_t>(i)];
                const uint8_t a = facts.paletteAlpha[i];
                c = {onWhite(c.red, a), onWhite(c.green, a), onWhite(c.blue, a)};
            }
    } else if (!colour) {
        image.nature = facts.bitDepth == 1 ? ImageNature::Bilevel : ImageNature::Gray;
        image.channels = 1;
        image.droppedAlpha = facts.transparency;
    } else {
        image.nature = ImageNature::Colour;
        image.channels = 3;
        image.droppedAlpha = facts.transparency;
    }
    if ((facts.colourType & PNG_COLOR_MASK_ALPHA) != 0) image.droppedAlpha = true;
    image.reducedDepth = facts.bitDepth == 16;
    if (target.keepsAlpha() && png_get_channels(structs.png, structs.info) % 2 == 0) {
        image.channels = png_get_channels(structs.png, structs.info);
        image.nature = image.channels == 4 ? ImageNature::Colour : ImageNature::Gray;
        image.palette.clear();
        image.droppedAlpha = false;
    }
    if (facts.resolutionUnit == PNG_RESOLUTION_METER && facts.xPerMetre != 0 && facts.yPerMetre != 0) {
        image.xDpi = dpiFromDotsPerMetre(facts.xPerMetre);
        image.yDpi = dpiFromDotsPerMetre(facts.yPerMetre);
    }
    if (png_get_rowbytes(structs.png, structs.info) != image.rowBytes())
        throw fileError(displayName, "bad PNG: unexpected row layout");

    image.rowsInOrder = facts.interlace == PNG_INTERLACE_NONE && image.nature != ImageNature::Palette;
    target.prepare(image);
    if (image.rowsInOrder) {
        if (!readRowsInOrder(structs.png, structs.info, facts.height, target)) throw failure();
    } else {
        if (!readRows(structs.png, structs.info, facts.passes, facts.height, target)) throw failure();
    }

    if (image.nature == ImageNature::Palette) {
        for (int32_t y = 0; y < image.height; ++y) {
            const uint8_t *row = target.row(y);
            for (int32_t x = 0; x < image.width; ++x)
                if (row[x] >= image.palette.size()) throw fileError(displayName, "bad PNG: index outside the palette");
        }
    }
    return image;
}

}  // namespace psdtool
