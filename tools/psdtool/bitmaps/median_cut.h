// Reduces a colour image to at most 256 colours: median cut over a histogram
// of 5 bits per channel, each box's colour the mean of the pixels in it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "formats/image.h"

namespace psdtool {

class MedianCutQuantiser {
public:
    MedianCutQuantiser();
    void add(Colour colour);
    // Builds the palette (at most maxColours entries); call once, after every add.
    const std::vector<Colour> &build(size_t maxColours);
    // The palette entry nearest to a colour that was added.
    uint8_t indexOf(Colour colour);

private:
    static constexpr size_t kCells = 1u << 15;
    struct Cell {
        uint64_t count = 0, red = 0, green = 0, blue = 0;
    };
    static size_t cellOf(Colour c) { return (c.red >> 3) << 10 | (c.green >> 3) << 5 | (c.blue >> 3); }
    std::vector<Cell> cells_;
    std::vector<Colour> palette_;
    std::vector<int16_t> nearest_;  // per cell: palette index, or -1 until asked
};

}  // namespace psdtool
