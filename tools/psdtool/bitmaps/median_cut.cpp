/*
 * Counts colours in coarse cells, divides the occupied cells into boxes and gives each box one
 * palette colour. add() keeps full 8-bit channel sums per cell, so build() can average exact
 * values although it sorts and splits on 5 bits. indexOf() searches the palette once per cell and
 * remembers the answer in nearest_, which build() does not clear, so the order is all add() calls,
 * then build(), then indexOf().
 */
#include "bitmaps/median_cut.h"

#include <algorithm>
#include <limits>

namespace psdtool {

namespace {

struct Box {
    std::vector<uint32_t> cells;  // indices of non-empty histogram cells
    uint64_t count = 0;
    int longestAxis = 0;
    int span = 0;  // extent along the longest axis, in cell units
};

// Axis 0 is red, 1 green and 2 blue, matching cellOf(): a red of 200 becomes 25, held in bits 10
// to 14.
int axisValue(uint32_t cell, int axis) { return static_cast<int>(cell >> (10 - 5 * axis) & 31); }

template <class Cells>
void measure(Box &box, const Cells &cells) {
    int low[3] = {31, 31, 31}, high[3] = {0, 0, 0};
    box.count = 0;
    for (uint32_t cell : box.cells) {
        box.count += cells[cell].count;
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], axisValue(cell, axis));
            high[axis] = std::max(high[axis], axisValue(cell, axis));
        }
    }
    // Starting at -1 lets an axis of extent 0 win, so a one-cell box gets span 0; on a tie the
    // earlier axis stays.
    box.span = -1;
    for (int axis = 0; axis < 3; ++axis)
        if (high[axis] - low[axis] > box.span) {
            box.span = high[axis] - low[axis];
            box.longestAxis = axis;
        }
}

}  // namespace

MedianCutQuantiser::MedianCutQuantiser() : cells_(kCells), nearest_(kCells, -1) {}

void MedianCutQuantiser::add(Colour colour) {
    Cell &cell = cells_[cellOf(colour)];
    ++cell.count;
    cell.red += colour.red;
    cell.green += colour.green;
    cell.blue += colour.blue;
}

const std::vector<Colour> &MedianCutQuantiser::build(size_t maxColours) {
    std::vector<Box> boxes(1);
    for (uint32_t cell = 0; cell < kCells; ++cell)
        if (cells_[cell].count != 0) boxes[0].cells.push_back(cell);
    measure(boxes[0], cells_);

    while (boxes.size() < maxColours) {
        // Split the box whose pixels are spread widest, weighing how many there are.
        size_t pick = boxes.size();
        double best = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].cells.size() < 2) continue;
            // Squaring the extent favours spread over numbers: 100 pixels with span 3 score 1600,
            // 300 pixels with span 1 only 1200.
            const double score = static_cast<double>(boxes[i].count) * (boxes[i].span + 1) * (boxes[i].span + 1);
            if (score > best) {
                best = score;
                pick = i;
            }
        }
        if (pick == boxes.size()) break;
        Box &box = boxes[pick];
        const int axis = box.longestAxis;
        std::sort(box.cells.begin(), box.cells.end(),
                  [axis](uint32_t a, uint32_t b) { return axisValue(a, axis) < axisValue(b, axis); });
        uint64_t half = 0;
        size_t split = 0;
        // Takes cells while the lower part holds at most half the pixels: counts 2, 3, 4, 1 split
        // after the second, 5 against 5. Stopping before the last cell leaves the upper box at
        // least one.
        while (split + 1 < box.cells.size() && half + cells_[box.cells[split]].count <= box.count / 2)
            half += cells_[box.cells[split++]].count;
        // A first cell with more than half the pixels leaves split at 0, which would make the
        // lower box empty.
        split = std::max<size_t>(split, 1);
        Box upper;
        upper.cells.assign(box.cells.begin() + static_cast<std::ptrdiff_t>(split), box.cells.end());
        box.cells.resize(split);
        measure(box, cells_);
        measure(upper, cells_);
        // box refers into boxes, so it must not be used after this call, which can move the
        // elements.
        boxes.push_back(std::move(upper));
    }

    palette_.clear();
    for (const Box &box : boxes) {
        uint64_t count = 0, red = 0, green = 0, blue = 0;
        for (uint32_t cell : box.cells) {
            count += cells_[cell].count;
            red += cells_[cell].red;
            green += cells_[cell].green;
            blue += cells_[cell].blue;
        }
        // Happens only when no colour was added and the single box has no cells.
        if (count == 0) continue;
        // Adding half the count rounds to nearest: a red sum of 5 over 2 pixels gives 3.
        palette_.push_back({static_cast<uint8_t>((red + count / 2) / count),
                            static_cast<uint8_t>((green + count / 2) / count),
                            static_cast<uint8_t>((blue + count / 2) / count)});
    }
    if (palette_.empty()) palette_.push_back({});
    return palette_;
}

uint8_t MedianCutQuantiser::indexOf(Colour colour) {
    const size_t cellIndex = cellOf(colour);
    int16_t &known = nearest_[cellIndex];
    if (known >= 0) return static_cast<uint8_t>(known);
    const Cell &cell = cells_[cellIndex];
    // The cell's mean stands for every colour that fell into it.
    Colour mean = colour;
    // In a cell nothing was added to, the colour asked about is used instead, and its answer then
    // serves all 512 colours of that cell.
    if (cell.count != 0)
        mean = {static_cast<uint8_t>(cell.red / cell.count), static_cast<uint8_t>(cell.green / cell.count),
                static_cast<uint8_t>(cell.blue / cell.count)};
    int bestDistance = std::numeric_limits<int>::max();
    for (size_t i = 0; i < palette_.size(); ++i) {
        const int dr = palette_[i].red - mean.red, dg = palette_[i].green - mean.green, db = palette_[i].blue - mean.blue;
        const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            known = static_cast<int16_t>(i);
        }
    }
    return static_cast<uint8_t>(known);
}

}  // namespace psdtool
