/*
 * Loads one layer as a host would and works out from the fixture alone what that load must
 * deliver. The string form of loadLayer runs the request and copies status, rows, LayerInfo and
 * transparency into a LayerOutcome that owns its data; the Bytes form goes through it. The
 * expected functions never call the loader: they read the fixture's planes through lastWithId and
 * planeSample, so the two results can be compared. Those planes come from fillPatternPlanes, sized
 * by the layer's rectangle and masks at that moment, so a change to either needs a refill first.
 */
#include "layer_harness.h"

#include <algorithm>

namespace loadtest {

LayerOutcome loadLayer(const std::string &path, int32_t index, int32_t width, int32_t height,
                       int32_t bitsPerPixel, int32_t bytesPerLine, const LayerInfo *start,
                       const LayerLocation *location) {
    LayerOutcome outcome;
    HostBitmap bitmap = bytesPerLine < 0 ? describedBitmap(width, height, bitsPerPixel)
                                         : describedBitmap(width, height, bitsPerPixel, bytesPerLine);
    HostBitmap transparency{};
    if (start != nullptr) {
        outcome.info = *start;
    } else {
        outcome.info.size = FLT_LAYER_INFO_SIZE;
        // An unlikely placement, so that a test can tell a load that left these fields alone from
        // one that wrote them.
        outcome.info.left = outcome.info.top = -12345;
    }
    // Replaces whatever bitmap pointer a caller's start carried.
    outcome.info.transparencyBitmap = &transparency;
    LoadRequest request = loadRequest(path, bitmap, outcome.log);
    request.LayerIndex = index;
    request.Layer = &outcome.info;
    outcome.status = location != nullptr ? fltLoadLayerAt(&request, location) : fltLoad(&request);
    // The bitmap is a local, so its address must not leave with the returned outcome.
    outcome.info.transparencyBitmap = nullptr;
    if (transparency.flags & HOST_BITMAP_ALLOCATED) {
        outcome.hasTransparency = true;
        outcome.transparencyWidth = transparency.width;
        outcome.transparencyHeight = transparency.height;
        outcome.transparencyOrientation = transparency.orientation;
        // Read directly: the host's row operations may be under a fault here.
        for (int32_t y = 0; y < transparency.height; ++y) {
            // Steps by the bitmap's own stride but copies only width bytes, which keeps padding
            // out of comparisons.
            const uint8_t *row = transparency.pixels + static_cast<size_t>(y) * transparency.bytesPerLine;
            outcome.transparencyRows.emplace_back(row, row + transparency.width);
        }
    }
    hostBitmapFree(&transparency);
    return outcome;
}

namespace {

int32_t FLT_CALL keepLocation(const LayerDescription *layer, FltHostValue user) {
    // user carries the address of the vector in describedLocations, which outlives the call.
    reinterpret_cast<std::vector<LayerLocation> *>(user)->push_back(
        LayerLocation{sizeof(LayerLocation), layer->index, layer->recordOffset, layer->channelDataOffset});
    return FLT_SUCCESS;
}

}  // namespace

std::vector<LayerLocation> describedLocations(const std::string &path) {
    std::vector<LayerLocation> locations;
    const int32_t file = hostFileOpen(path.c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    if (file < 0) return locations;
    // Layers may have been collected before the failure; dropping them means a partial list is
    // never returned.
    if (fltDescribeLayers(file, keepLocation, reinterpret_cast<FltHostValue>(&locations)) != FLT_SUCCESS)
        locations.clear();
    hostFileClose(file);
    return locations;
}

LayerOutcome loadLayer(const Bytes &file, int32_t index, int32_t width, int32_t height, int32_t bitsPerPixel) {
    // Must stay in scope until the load has returned, since the load opens the file by path.
    psdtest::TempFile temp(file);
    return loadLayer(temp.path(), index, width, height, bitsPerPixel);
}

namespace {

// Sample x, y of the plane of channel ch (high byte at 16 bits), or -1 where
// the channel stores none.
int planeSample(const psdtest::Layer &layer, const psdtest::LayerChannel &ch, size_t sampleBytes, int32_t x,
                int32_t y) {
    auto [rows, cols] = psdtest::layerChannelExtent(layer, ch);
    if (x >= cols || y >= rows) return -1;
    // With 5 columns of 16-bit samples, x 2 of row 1 is at (5 + 2) * 2 = 14, its high byte; the
    // low byte at 15 is ignored.
    size_t at = (static_cast<size_t>(y) * cols + x) * sampleBytes;
    // A plane shorter than its extent reads as 0, unlike the -1 for a position outside the extent.
    return at < ch.plane.size() ? ch.plane[at] : 0;
}

// Scans to the end without stopping, so for ids 0, 1, 2, 0 a search for 0 gives the fourth
// channel. The pointer is into layer.channels.
const psdtest::LayerChannel *lastWithId(const psdtest::Layer &layer, int16_t id) {
    const psdtest::LayerChannel *found = nullptr;
    for (const auto &ch : layer.channels)
        if (ch.id == id) found = &ch;
    return found;
}

}  // namespace

std::vector<Bytes> expectedLayerRows(const psdtest::PsdSpec &spec, size_t index) {
    const psdtest::Layer &layer = spec.layers.at(index);
    const size_t sampleBytes = spec.depth == 16 ? 2 : 1;
    const int32_t width = layer.right - layer.left, height = layer.bottom - layer.top;
    const bool grey = spec.mode == 1, cmyk = spec.mode == 4;
    const int32_t bpp = grey ? 8 : 24;
    // A missing channel and a position outside its extent both count as 255.
    auto stored = [&](int16_t id, int32_t x, int32_t y) {
        const psdtest::LayerChannel *ch = lastWithId(layer, id);
        int v = ch ? planeSample(layer, *ch, sampleBytes, x, y) : -1;
        return v < 0 ? 255 : v;
    };
    std::vector<Bytes> rows;
    for (int32_t y = 0; y < height; ++y) {
        // Zeroed first, so the padding past the samples is expected to be zero.
        Bytes row(static_cast<size_t>(paddedRowBytes(width, bpp)), 0);
        for (int32_t x = 0; x < width; ++x) {
            if (grey) {
                row[x] = static_cast<uint8_t>(stored(0, x, y));
            } else if (cmyk) {
                int k = stored(3, x, y);
                // Colour 200 with black 100 gives 45, and 100 with 100 clamps from -55 to 0.
                // Missing black reads as 255 and leaves the colour unchanged.
                for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uint8_t>(std::clamp(stored(c, x, y) + k - 255, 0, 255));
            } else {
                for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uint8_t>(stored(c, x, y));
            }
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<Bytes> expectedTransparency(const psdtest::PsdSpec &spec, size_t index) {
    const psdtest::Layer &layer = spec.layers.at(index);
    const psdtest::LayerChannel *ch = lastWithId(layer, -1);
    std::vector<Bytes> rows;
    if (ch == nullptr) return rows;
    const size_t sampleBytes = spec.depth == 16 ? 2 : 1;
    for (int32_t y = 0; y < layer.bottom - layer.top; ++y) {
        Bytes row(static_cast<size_t>(layer.right - layer.left));
        for (int32_t x = 0; x < layer.right - layer.left; ++x) {
            int v = planeSample(layer, *ch, sampleBytes, x, y);
            row[x] = static_cast<uint8_t>(v < 0 ? 255 : v);
        }
        rows.push_back(row);
    }
    return rows;
}

psdtest::Layer patternLayer(int32_t top, int32_t left, int32_t bottom, int32_t right,
                            const std::vector<int16_t> &ids, uint16_t compression, size_t sampleBytes,
                            unsigned seed) {
    psdtest::Layer layer;
    layer.top = top;
    layer.left = left;
    layer.bottom = bottom;
    layer.right = right;
    layer.name = "layer";
    for (int16_t id : ids) {
        psdtest::LayerChannel ch;
        ch.id = id;
        ch.compression = compression;
        layer.channels.push_back(ch);
    }
    // Comes last because plane sizes depend on the rectangle and the channel list.
    fillPatternPlanes(layer, sampleBytes, seed);
    return layer;
}

void fillPatternPlanes(psdtest::Layer &layer, size_t sampleBytes, unsigned seed) {
    unsigned c = seed;
    for (auto &ch : layer.channels) {
        auto [rows, cols] = psdtest::layerChannelExtent(layer, ch);
        ch.plane.assign(static_cast<size_t>(rows) * cols * sampleBytes, 0);
        for (int32_t y = 0; y < rows; ++y)
            for (size_t i = 0; i < static_cast<size_t>(cols) * sampleBytes; ++i) {
                // For c 0, row 0 has a run in bytes 0 to 4, literals in 5 to 14 and a run again
                // from 15; each further row shifts this five bytes left.
                bool run = ((i / 5) + y + c) % 3 == 0;
                // A run's value does not depend on i: c 1 in row 2 gives 55 throughout.
                unsigned v = run ? 30u * c + 7u * y + 11u : (i * i + 29u * y + 71u * c + 3u) % 253u;
                ch.plane[static_cast<size_t>(y) * cols * sampleBytes + i] = static_cast<uint8_t>(v);
            }
        // Gives each channel its own pattern, so that swapped planes show up in a comparison.
        ++c;
    }
}

}  // namespace loadtest
