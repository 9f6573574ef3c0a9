// Pixel data as psdtool exchanges it with its image files: whole decoded images
// read for `create`, and row streams written by `export`.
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

// What an image is, as far as a flat PSD can keep it.
enum class ImageNature {
    Bilevel,  // black and white only
    Gray,     // grey levels
    Palette,  // indices into at most 256 colours
    Colour,   // red, green, blue
};

// A decoded input image: 8-bit samples, alpha already removed.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    ImageNature nature = ImageNature::Colour;
    // Samples per pixel in `pixels`: 1 (grey level, 0 black .. 255 white; or a
    // palette index) or 3 (red, green, blue).
    int32_t channels = 3;
    std::vector<uint8_t> pixels;  // rows top to bottom, width * channels bytes each
    std::vector<Colour> palette;  // Palette nature only
    bool droppedAlpha = false;    // the source had transparency that was discarded
    std::optional<int32_t> xDpi, yDpi;

    size_t rowBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(channels); }
    const uint8_t *row(int32_t y) const { return pixels.data() + static_cast<size_t>(y) * rowBytes(); }
    uint8_t *row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * rowBytes(); }
};

// The sample layout of a row stream.
enum class RowKind {
    Bilevel,  // 1 bit a pixel, most significant first, 1 = white
    Gray8,    // 1 byte, 0 black
    Gray16,   // 2 bytes, most significant first
    Palette,  // 1 byte: an index into RowFormat::palette
    Rgb,      // red, green, blue
    Rgba,     // red, green, blue, alpha
};

struct RowFormat {
    int32_t width = 0;
    int32_t height = 0;
    RowKind kind = RowKind::Rgb;
    std::vector<Colour> palette;  // Palette kind only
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
