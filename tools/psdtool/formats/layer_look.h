// How one layer sits in its document and shows: the record psdtool carries
// between a PSD file's layer records, the manifest, the --layer arguments and
// the layer stack of a save.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "psdfilter.h"

namespace psdtool {

// The blend key of a layer that simply covers the ones below it.
inline constexpr std::array<char, 4> kNormalBlendKey{'n', 'o', 'r', 'm'};

// What a layer record stands for: a layer, or one of a group's two markers.
enum class LayerKind : uint8_t {
    Layer = FLT_SECTION_LAYER,
    GroupOpen = FLT_SECTION_GROUP_OPEN,
    GroupClosed = FLT_SECTION_GROUP_CLOSED,
    GroupEnd = FLT_SECTION_GROUP_END,
};

struct LayerLook {
    int32_t left = 0;  // place in the document; negative values allowed
    int32_t top = 0;
    uint8_t opacity = 255;  // 0 transparent .. 255 opaque
    uint8_t clipping = 0;   // 0 base, 1 non-base, as stored
    std::array<char, 4> blendMode = kNormalBlendKey;  // the four characters as stored ("mul " keeps its space)
    std::optional<std::string> name;  // UTF-8; none: the saver's generated name
    uint8_t flags = FLT_LAYER_FLAGS_DEFAULT;  // the record's flags byte, carried whole (bit 1: hidden)
    LayerKind kind = LayerKind::Layer;
    std::optional<std::array<char, 4>> sectionBlendMode;  // a group marker's blend key, when it names one
    uint8_t fillOpacity = 255;

    bool hidden() const { return (flags & FLT_LAYER_FLAG_HIDDEN) != 0; }
    void setHidden(bool hidden) {
        flags = static_cast<uint8_t>(hidden ? flags | FLT_LAYER_FLAG_HIDDEN : flags & ~FLT_LAYER_FLAG_HIDDEN);
    }
    bool groupMarker() const { return kind != LayerKind::Layer; }
    // Normal blending, unclipped: what psdtool can make a composite from.
    bool normalUnclipped() const { return blendMode == kNormalBlendKey && clipping == 0; }
};

// The look of a layer record as the filter filled it (a LayerInfo of a load,
// or a LayerDescription, which also gives the name, flags and section).
template <typename Record>
inline LayerLook placeAndBlendOf(const Record &layer) {
    LayerLook look;
    look.left = layer.left;
    look.top = layer.top;
    look.opacity = layer.opacity;
    look.clipping = layer.clipping;
    std::memcpy(look.blendMode.data(), layer.blendModeKey, look.blendMode.size());
    return look;
}

inline LayerLook lookOf(const LayerInfo &layer) { return placeAndBlendOf(layer); }

inline LayerLook lookOf(const LayerDescription &layer) {
    LayerLook look = placeAndBlendOf(layer);
    look.name = std::string(layer.name, layer.nameLength);
    look.flags = layer.flags;
    look.kind = layer.sectionKind <= FLT_SECTION_GROUP_END ? static_cast<LayerKind>(layer.sectionKind)
                                                           : LayerKind::Layer;
    constexpr char kNoKey[4] = {0, 0, 0, 0};
    if (look.groupMarker() && std::memcmp(layer.sectionBlendKey, kNoKey, sizeof kNoKey) != 0) {
        std::array<char, 4> key{};
        std::memcpy(key.data(), layer.sectionBlendKey, key.size());
        look.sectionBlendMode = key;
    }
    look.fillOpacity = layer.fillOpacity;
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
