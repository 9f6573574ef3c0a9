// Every layer record of a PSD file as fltDescribeLayers reports it, copied
// out of the callback: rectangle, look, flags, group marker kind, name, and
// what the record has that is not loaded (mask, effects, type, vector mask).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "psdfilter.h"

namespace psdtool {

struct DescribedLayer {
    int32_t index = 0;
    int32_t left = 0, top = 0, width = 0, height = 0;
    uint8_t opacity = 255, fillOpacity = 255, clipping = 0;
    uint8_t flags = FLT_LAYER_FLAGS_DEFAULT;
    std::array<char, 4> blendKey{};
    bool hidden = false;
    uint8_t sectionKind = FLT_SECTION_LAYER;
    std::array<char, 4> sectionBlendKey{};  // zeros when the divider names none
    bool hasMask = false;
    uint8_t maskDefaultColor = 0;
    int32_t maskLeft = 0, maskTop = 0, maskWidth = 0, maskHeight = 0;
    bool hasEffects = false, hasType = false, hasVectorMask = false;
    std::string name;  // UTF-8
};

struct LayerDescriptions {
    int32_t status = 0;                  // fltDescribeLayers' result
    std::vector<DescribedLayer> layers;  // those described before it returned, in file order
};

// Opens `file` through the host (throws ToolError when it cannot) and describes its layers.
LayerDescriptions describeLayers(const std::string &file);

}  // namespace psdtool
