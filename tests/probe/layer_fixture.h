// A three-layer RGB document whose layers differ in every way the layer
// directory steps over: channel counts, masks, blending ranges and names.
#pragma once

#include "probe_harness.h"
#include "support/psd_writer.h"

namespace psdtest {

inline Layer fixtureLayer(int32_t top, int32_t left, int32_t bottom, int32_t right, std::vector<int16_t> ids) {
    Layer layer;
    layer.top = top;
    layer.left = left;
    layer.bottom = bottom;
    layer.right = right;
    size_t samples = static_cast<size_t>(bottom - top) * static_cast<size_t>(right - left);
    for (int16_t id : ids) layer.channels.push_back(makeChannel(id, Bytes(samples, static_cast<uint8_t>(id + 2)), 1));
    return layer;
}

inline PsdSpec threeLayerSpec() {
    PsdSpec spec;
    spec.width = 100;
    spec.height = 120;
    spec.channels = 3;
    spec.resources.push_back(makeResource(1005, "", resolutionData(72, 1, 72, 1)));
    Layer background = fixtureLayer(0, 0, 4, 6, {-1, 0, 1, 2});
    background.name = "Background";
    Layer masked = fixtureLayer(10, 20, 110, 70, {-1, 0, 1, 2});
    masked.name = "abc";
    masked.hasMask = true;
    masked.maskRect = {12, 22, 32, 52};
    masked.channels.push_back(makeChannel(-2, Bytes(20 * 30, 9), 0));
    masked.blendingRanges = Bytes(8, 0xFF);
    Layer offside = fixtureLayer(-5, -7, 5, 3, {0});
    offside.blendKey = "mul ";
    spec.layers = {background, masked, offside};
    spec.planes.assign(3, Bytes(100 * 120, 0x40));
    spec.compression = 1;
    return spec;
}

// Offset of the layer and mask section's length field in a file built from
// spec: where the image data would begin without layers, less that length field.
inline size_t layerSectionOffset(PsdSpec spec) {
    spec.layers.clear();
    spec.rawLayerSection.reset();
    return imageDataOffset(spec) - 4;
}

}  // namespace psdtest
