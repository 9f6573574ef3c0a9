// Median cut over a 15-bit colour histogram: boxes are split at the median of
// their longest side until there are 256, each box's mean is its colour.
#include "colour_quantiser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "bitmap_layout.h"
#include "palette_match.h"
#include "pixel_access.h"

namespace host {
namespace {

// Reduces an image to palette indices in two attempts. mapExactly gives each distinct colour its
// own entry and gives up once there are too many; medianCut then groups similar colours and
// averages each group. Both scan the source twice, first to gather colours and then to write one
// index byte per pixel, and set the target's palette and colorCount in between. Colours travel
// between the steps as 24-bit values with red on top.
uint32_t rgbAt(const HostBitmap &bitmap, const uint8_t *row, int32_t x) {
    uint32_t value = readPixel(row, x, bitmap.bitsPerPixel);
    // A 32-bit pixel holds its colour in the upper three bytes, so the lowest byte is dropped:
    // 0x11223344 becomes 0x112233.
    return bitmap.bitsPerPixel == 32 ? value >> 8 : value;
}

// Entries take four bytes with the low byte of rgb first: 0x112233 is stored as 33 22 11 00.
void putEntry(HostBitmap &target, int32_t index, uint32_t rgb) {
    uint8_t *entry = target.palette + 4 * index;
    entry[0] = static_cast<uint8_t>(rgb);
    entry[1] = static_cast<uint8_t>(rgb >> 8);
    entry[2] = static_cast<uint8_t>(rgb >> 16);
    entry[3] = 0;
}

// The exact palette when there are few enough colours; false otherwise.
bool mapExactly(const HostBitmap &source, HostBitmap &target) {
    std::unordered_map<uint32_t, uint8_t> indexOf;
    std::vector<uint32_t> colours;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t *row = rowAt(source, y);
        for (int32_t x = 0; x < source.width; ++x) {
            uint32_t rgb = rgbAt(source, row, x);
            // The comparison with the colour added last spares a hash lookup while a run of a new
            // colour continues.
            if ((!colours.empty() && rgb == colours.back()) || indexOf.count(rgb) != 0) continue;
            // One colour too many ends the attempt before anything in target has been written. Up
            // to here the indices run from 0 to 255 and fit a byte.
            if (colours.size() == HOST_PALETTE_ENTRIES) return false;
            indexOf.emplace(rgb, static_cast<uint8_t>(colours.size()));
            colours.push_back(rgb);
        }
    }
    std::memset(target.palette, 0, sizeof target.palette);
    for (size_t i = 0; i < colours.size(); ++i) putEntry(target, static_cast<int32_t>(i), colours[i]);
    target.colorCount = static_cast<int32_t>(colours.size());
    if (colours.empty()) return true;  // an empty image
    // Neighbouring pixels often share a colour: remember the last lookup.
    uint32_t lastColour = rgbAt(source, rowAt(source, 0), 0);
    // The first pass entered every pixel's colour, so this lookup and the one in the loop cannot
    // miss.
    uint8_t lastIndex = indexOf.find(lastColour)->second;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t *row = rowAt(source, y);
        uint8_t *out = rowAt(target, y);
        for (int32_t x = 0; x < source.width; ++x) {
            uint32_t rgb = rgbAt(source, row, x);
            if (rgb != lastColour) {
                lastColour = rgb;
                lastIndex = indexOf.find(rgb)->second;
            }
            out[x] = lastIndex;
        }
    }
    return true;
}

constexpr int kBins = 1 << 15;

// Keeps the top five bits of each channel, red highest. For 0xFF8040 they are 31, 16 and 8, giving
// bin 31 * 1024 + 16 * 32 + 8 = 32264.
uint32_t binOf(uint32_t rgb) { return ((rgb >> 19) & 0x1Fu) << 10 | ((rgb >> 11) & 0x1Fu) << 5 | ((rgb >> 3) & 0x1Fu); }

// The sums hold full 8-bit channel values, so means taken from them keep the precision that the
// bin number loses.
struct Bin {
    uint64_t count = 0;
    uint64_t red = 0, green = 0, blue = 0;
};

// pixels must equal the summed counts of bins: it decides which box is split next and divides the
// sums for the box's mean.
struct Box {
    std::vector<uint32_t> bins;  // occupied bins inside the box
    uint64_t pixels = 0;
};

// Axis 0 is red, 1 green and 2 blue, shifted down by 10, 5 and 0 bits.
int component(uint32_t bin, int axis) { return static_cast<int>((bin >> (10 - 5 * axis)) & 0x1Fu); }

// The longest side of the box, and its length.
std::pair<int, int> longestSide(const Box &box) {
    int bestAxis = 0, bestLength = -1;
    for (int axis = 0; axis < 3; ++axis) {
        int low = 31, high = 0;
        for (uint32_t bin : box.bins) {
            low = std::min(low, component(bin, axis));
            high = std::max(high, component(bin, axis));
        }
        // On equal lengths the earlier axis stays, so red wins over green and green over blue.
        if (high - low > bestLength) {
            bestLength = high - low;
            bestAxis = axis;
        }
    }
    return {bestAxis, bestLength};
}

// Runs only after mapExactly has found too many colours, so there is at least one pixel. Every box
// keeps at least one occupied bin, hence no mean divides by zero.
void medianCut(const HostBitmap &source, HostBitmap &target) {
    std::vector<Bin> histogram(kBins);
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t *row = rowAt(source, y);
        for (int32_t x = 0; x < source.width; ++x) {
            uint32_t rgb = rgbAt(source, row, x);
            Bin &bin = histogram[binOf(rgb)];
            ++bin.count;
            bin.red += rgb >> 16;
            bin.green += (rgb >> 8) & 0xFFu;
            bin.blue += rgb & 0xFFu;
        }
    }
    std::vector<Box> boxes(1);
    for (uint32_t bin = 0; bin < kBins; ++bin) {
        if (histogram[bin].count == 0) continue;
        boxes[0].bins.push_back(bin);
        boxes[0].pixels += histogram[bin].count;
    }
    while (boxes.size() < HOST_PALETTE_ENTRIES) {
        // Split the most populous box that can still be split.
        int chosen = -1;
        for (size_t i = 0; i < boxes.size(); ++i) {
            // A single bin cannot be divided. Colours that differ only in their low three bits
            // share a bin, so the boxes may run out before the palette is full; the loop then ends
            // with fewer entries.
            if (boxes[i].bins.size() < 2) continue;
            if (chosen < 0 || boxes[i].pixels > boxes[static_cast<size_t>(chosen)].pixels) chosen = static_cast<int>(i);
        }
        if (chosen < 0) break;
        Box &box = boxes[static_cast<size_t>(chosen)];
        int axis = longestSide(box).first;
        std::sort(box.bins.begin(), box.bins.end(),
                  [axis](uint32_t a, uint32_t b) { return component(a, axis) < component(b, axis); });
        // The lower part takes whole bins while their total stays within half. Counts 3, 2, 4, 1
        // give half = 5 and cut = 2, so both parts hold 5 pixels. The loop's bound leaves the last
        // bin for the upper part.
        uint64_t half = box.pixels / 2, running = 0;
        size_t cut = 0;
        while (cut + 1 < box.bins.size() && running + histogram[box.bins[cut]].count <= half) {
            running += histogram[box.bins[cut]].count;
            ++cut;
        }
        // A first bin that alone exceeds half would leave the lower part empty: counts 5, 1, 1, 1
        // stop at cut 0.
        if (cut == 0) cut = 1;
        Box upper;
        upper.bins.assign(box.bins.begin() + static_cast<std::ptrdiff_t>(cut), box.bins.end());
        box.bins.resize(cut);
        box.pixels = 0;
        for (uint32_t bin : box.bins) box.pixels += histogram[bin].count;
        for (uint32_t bin : upper.bins) upper.pixels += histogram[bin].count;
        // Growing the vector may move its elements, so the reference box must not be used after
        // this.
        boxes.push_back(std::move(upper));
    }
    std::memset(target.palette, 0, sizeof target.palette);
    for (size_t i = 0; i < boxes.size(); ++i) {
        uint64_t red = 0, green = 0, blue = 0;
        for (uint32_t bin : boxes[i].bins) {
            red += histogram[bin].red;
            green += histogram[bin].green;
            blue += histogram[bin].blue;
        }
        uint64_t n = boxes[i].pixels;
        // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives 3. The result cannot
        // exceed 255.
        uint32_t rgb = static_cast<uint32_t>((red + n / 2) / n) << 16 | static_cast<uint32_t>((green + n / 2) / n) << 8 |
                       static_cast<uint32_t>((blue + n / 2) / n);
        putEntry(target, static_cast<int32_t>(i), rgb);
    }
    target.colorCount = static_cast<int32_t>(boxes.size());
    // Each occupied bin goes to the palette colour nearest its mean colour.
    std::vector<uint8_t> indexOfBin(kBins, 0);
    for (uint32_t bin = 0; bin < kBins; ++bin) {
        const Bin &b = histogram[bin];
        if (b.count == 0) continue;
        // The search covers the whole palette, so a bin may land on another box's colour when that
        // is nearer. It runs once per occupied bin instead of once per pixel.
        indexOfBin[bin] = static_cast<uint8_t>(nearestEntry(target.palette, target.colorCount,
                                                            static_cast<uint32_t>(b.red / b.count),
                                                            static_cast<uint32_t>(b.green / b.count),
                                                            static_cast<uint32_t>(b.blue / b.count)));
    }
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t *row = rowAt(source, y);
        uint8_t *out = rowAt(target, y);
        for (int32_t x = 0; x < source.width; ++x) out[x] = indexOfBin[binOf(rgbAt(source, row, x))];
    }
}

}  // namespace

void quantiseColours(const HostBitmap &source, HostBitmap &target) {
    if (!mapExactly(source, target)) medianCut(source, target);
}

}  // namespace host
