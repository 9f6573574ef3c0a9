// The layers of a save as the filter takes them: a host bitmap list (which
// owns the layer pixels), one LayerInfo record per layer and the transparency
// bitmaps those name. Everything is released with the stack.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bitmaps/layer_image.h"
#include "formats/layer_look.h"
#include "host/host_raii.hpp"
#include "psdfilter.h"

namespace psdtool {

// What a layer record holds beyond its pixels and look: the name, flags byte
// and group marker kind fltSaveLayers writes, and what the record has that a
// save does not keep but a render of the stack must know of.
struct LayerRecordExtras {
    std::optional<std::string> name;  // UTF-8; none: the saver's generated name
    uint8_t flags = FLT_LAYER_FLAGS_DEFAULT;
    uint8_t sectionKind = FLT_SECTION_LAYER;
    std::array<char, 4> sectionBlendKey{};  // all zero: the saver's default
    bool hasMask = false, hasEffects = false, isType = false, hasVectorMask = false;

    bool hidden() const { return (flags & FLT_LAYER_FLAG_HIDDEN) != 0; }
    // Only what fltSave writes as well: the save needs no extras.
    bool plain() const {
        return !name && flags == FLT_LAYER_FLAGS_DEFAULT && sectionKind == FLT_SECTION_LAYER &&
               sectionBlendKey == std::array<char, 4>{};
    }
};

class LayerStack {
public:
    LayerStack() = default;
    LayerStack(const LayerStack &) = delete;
    LayerStack &operator=(const LayerStack &) = delete;

    // Takes the layer's pixels into the list and keeps its transparency
    // bitmap; the next layer goes above it. `name` is for messages: the file,
    // or "layer N" for an empty one.
    void add(LayerImage image, std::string name, const LayerLook &look, LayerRecordExtras extras = {});

    size_t size() const { return infos_.size(); }
    const std::string &name(size_t i) const { return names_[i]; }
    const LayerLook &look(size_t i) const { return looks_[i]; }
    const LayerRecordExtras &extras(size_t i) const { return extras_[i]; }
    bool hasColour(size_t i) const { return colour_[i]; }
    // The list's record of layer i (shares the list's storage).
    HostBitmap item(size_t i) const;
    const HostBitmap *transparency(size_t i) const { return infos_[i].transparencyBitmap; }

    // Puts the list, the records and the count into the request.
    void attach(SaveRequest &request);
    // The fltSaveLayers records (valid while the stack lives), or null when
    // every layer is plain and fltSave writes the same file.
    const LayerExtra *saveExtras();

private:
    host::OwnedList list_;
    std::vector<std::string> names_;
    std::vector<LayerLook> looks_;
    std::vector<LayerRecordExtras> extras_;
    std::vector<LayerExtra> saveExtras_;
    std::vector<bool> colour_;
    std::vector<LayerInfo> infos_;
    // Each transparency bitmap has its own heap record: LayerInfo points at it.
    std::vector<std::unique_ptr<host::OwnedBitmap>> alphas_;
};

}  // namespace psdtool
