// A host's side of a layer load for the tests: the request, the delivered rows,
// the LayerInfo and the transparency bitmap, and a model of what a layer of a
// fixture must deliver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "load_harness.h"

namespace loadtest {

struct LayerOutcome {
    int32_t status = 0;
    RowLog log;
    LayerInfo info{};
    bool hasTransparency = false;  // the transparency bitmap received storage
    int32_t transparencyWidth = 0, transparencyHeight = 0, transparencyOrientation = -1;
    std::vector<Bytes> transparencyRows;  // width bytes per row
};

// Loads layer `index` of the file at path into a bitmap of width x height at
// bitsPerPixel (bytesPerLine: the padded row unless given); the LayerInfo
// starts as `info` (size 22, sentinel placement) unless given. With a location
// the load is fltLoadLayerAt's.
LayerOutcome loadLayer(const std::string &path, int32_t index, int32_t width, int32_t height,
                       int32_t bitsPerPixel, int32_t bytesPerLine = -1, const LayerInfo *start = nullptr,
                       const LayerLocation *location = nullptr);

// Every layer's location as fltDescribeLayers reports it (empty when it fails).
std::vector<LayerLocation> describedLocations(const std::string &path);

// The same for bytes written to a temporary file.
LayerOutcome loadLayer(const Bytes &file, int32_t index, int32_t width, int32_t height, int32_t bitsPerPixel);

// The 24-bit (RGB, CMYK) or 8-bit (grey) rows, padded, that layer `index` of
// spec delivers, by the layer rules: colour planes by id (later ids winning,
// missing planes 255), CMYK by the composite's formula, 16-bit samples by
// their high byte.
std::vector<Bytes> expectedLayerRows(const psdtest::PsdSpec &spec, size_t index);

// The layer's transparency plane (-1, the last one), width bytes per row, or
// empty when it has none.
std::vector<Bytes> expectedTransparency(const psdtest::PsdSpec &spec, size_t index);

// A layer of the given rectangle and channel ids with patterned planes
// (rows * columns samples of sampleBytes each, by the layer channel rules).
psdtest::Layer patternLayer(int32_t top, int32_t left, int32_t bottom, int32_t right,
                            const std::vector<int16_t> &ids, uint16_t compression, size_t sampleBytes = 1,
                            unsigned seed = 0);

// (Re)fills every channel's plane with a pattern of runs and literals, sized by
// the channel rules (call again after setting a mask).
void fillPatternPlanes(psdtest::Layer &layer, size_t sampleBytes = 1, unsigned seed = 0);

}  // namespace loadtest
