// How one layer sits in its document and shows: the record psdtool carries
// between a PSD file's layer records, the manifest, the --layer arguments and
// the layer stack of a save.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "psdfilter.h"

namespace psdtool {

// The blend key of a layer that simply covers the ones below it.
inline constexpr std::array<char, 4> kNormalBlendKey{'n', 'o', 'r', 'm'};

struct LayerLook {
    int32_t left = 0;  // place in the document; negative values allowed
    int32_t top = 0;
    uint8_t opacity = 255;  // 0 transparent .. 255 opaque
    uint8_t clipping = 0;   // 0 base, 1 non-base, as stored
    std::array<char, 4> blendMode = kNormalBlendKey;  // the four characters as stored ("mul " keeps its space)

    // Normal blending, unclipped: what psdtool can make a composite from.
    bool normalUnclipped() const { return blendMode == kNormalBlendKey && clipping == 0; }
};

// The look of a layer record as the filter filled it.
inline LayerLook lookOf(const LayerInfo &layer) {
    LayerLook look;
    look.left = layer.left;
    look.top = layer.top;
    look.opacity = layer.opacity;
    look.clipping = layer.clipping;
    std::memcpy(look.blendMode.data(), layer.blendModeKey, look.blendMode.size());
    return look;
}

// Writes `look` into a layer record for the save.
inline void applyLook(const LayerLook &look, LayerInfo &layer) {
    layer.left = look.left;
    layer.top = look.top;
    layer.opacity = look.opacity;
    layer.clipping = look.clipping;
    std::memcpy(layer.blendModeKey, look.blendMode.data(), look.blendMode.size());
}

}  // namespace psdtool
