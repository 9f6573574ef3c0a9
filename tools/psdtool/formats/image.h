// Pixel data as psdtool exchanges it with its image files: input images decoded
// into the host's bitmap for `create`, and row streams written by `export`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace psdtool {

struct Colour {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Colour &) const = default;
};

// Colour sample c of alpha a put on white: c x a + 255 x (1 - a), rounded.
inline uint8_t onWhite(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255); }

// Brightness as the eye weighs the three primaries, times 1000 (0 .. 255000).
inline int luminance(Colour c) { return 299 * c.red + 587 * c.green + 114 * c.blue; }

// What an image is, as far as a flat PSD can keep it.
enum class ImageNature {
    Bilevel,  // black and white only
    Gray,     // grey levels
    Palette,  // indices into at most 256 colours
    Colour,   // red, green, blue
};

// What a decoder found in an input image. Its samples are 8-bit, alpha
// already removed, and go to a PixelTarget.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    ImageNature nature = ImageNature::Colour;
    // Samples per pixel in each row: 1 (grey level, 0 black .. 255 white; or a
    // palette index) or 3 (red, green, blue); for a target that keeps alpha
    // also 2 (grey, alpha) or 4 (red, green, blue, alpha).
    int32_t channels = 3;
    std::vector<Colour> palette;  // Palette nature only
    bool droppedAlpha = false;    // the source had transparency that was discarded
    bool reducedDepth = false;    // the source had samples of more than 8 bits, reduced to 8
    std::optional<int32_t> xDpi, yDpi;
    // Rows arrive in order, each reported by PixelTarget::rowDone, so a target
    // may hand out one scratch row (set by the PNG reader for non-interlaced
    // images that need no index check).
    bool rowsInOrder = false;

    size_t rowBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(channels); }
};

// Where a decoder puts the rows of an input image: storage for them is made
// once the header is known, and each row is written in place.
class PixelTarget {
public:
    virtual ~PixelTarget() = default;
    // Makes room for `image`'s rows (throws ToolError when it cannot).
    virtual void prepare(const Image &image) = 0;
    // Row y (0 top), image.rowBytes() bytes of room.
    virtual uint8_t *row(int32_t y) = 0;
    // A target that keeps transparency gets sources with alpha as 2 or 4
    // samples a pixel, palettes expanded to colour; others get it removed.
    virtual bool keepsAlpha() const { return false; }
    // A target that keeps transparency and puts a palette's on white: the
    // palette's colours come over white and its rows stay indices.
    virtual bool mattesPalette() const { return false; }
    // Row y is complete (only when the image said rowsInOrder).
    virtual void rowDone(int32_t y) { (void)y; }
};

// The sample layout of a row stream.
enum class RowKind {
    Bilevel,  // 1 bit a pixel, most significant first, 1 = white
    Gray8,    // 1 byte, 0 black
    Gray16,   // 2 bytes, most significant first
    GrayAlpha,  // grey level, then alpha
    Palette,  // 1 byte: an index into RowFormat::palette
    Rgb,      // red, green, blue
    Rgba,     // red, green, blue, alpha
};

// Bytes of a row of `width` pixels of `kind`, in 64 bits so that no width wraps.
uint64_t rowBytesOf(RowKind kind, int32_t width);

struct RowFormat {
    int32_t width = 0;
    int32_t height = 0;
    RowKind kind = RowKind::Rgb;
    std::vector<Colour> palette;  // Palette kind only
    // Palette kind: the alpha of the first entries (the others opaque); empty: all opaque.
    std::vector<uint8_t> paletteAlpha;
    int32_t xDpi = 0, yDpi = 0;   // 0: unknown

    size_t rowBytes() const;
};

// Receives an image row by row, top row first. Failures throw.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void begin(const RowFormat &format) = 0;
    virtual void writeRow(const uint8_t *row) = 0;
    virtual void finish() = 0;
};

}  // namespace psdtool
