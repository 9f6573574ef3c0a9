// A test's own PNG access through libpng, independent of psdtool's encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tooltest {

struct PngPixels {
    std::string kind;  // "1", "L", "I;16", "P", "RGB", "RGBA", "LA" or "?"
    int width = 0, height = 0;
    int channels = 0;                // per pixel in `samples`, palette expanded to RGB
    std::vector<uint16_t> samples;   // row after row; 8-bit values 0..255 (1-bit grey as 0/255)
    std::vector<uint8_t> indices;    // palette images: the index of every pixel
    std::vector<uint8_t> palette;    // red, green, blue per entry
    std::vector<uint8_t> paletteAlpha;           // tRNS of a palette image
    std::vector<std::vector<uint8_t>> storedRows;  // each row as the file stores it, unfiltered
    bool hasPhys = false;
    uint32_t xPerMetre = 0, yPerMetre = 0;
};

// Reads a PNG file; kind "" when it cannot be read. Any CRC-32 that fails,
// ancillary chunks' too, makes it unreadable.
PngPixels readPng(const std::string &path);

struct TestPng {
    int width = 1, height = 1;
    int colourType = 2;  // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    std::vector<std::vector<uint8_t>> rows;  // packed as PNG stores them
    std::vector<uint8_t> palette;            // red, green, blue per entry
    std::vector<uint8_t> paletteAlpha;       // tRNS for palette images
    uint32_t xPerMetre = 0, yPerMetre = 0;   // pHYs when both are set
};

void writePng(const std::string &path, const TestPng &png);

}  // namespace tooltest
