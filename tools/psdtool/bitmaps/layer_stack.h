// The layers of a save as the filter takes them: a host bitmap list (which
// owns the layer pixels), one LayerInfo record per layer and the transparency
// bitmaps those name. Everything is released with the stack.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/host_raii.hpp"
#include "bitmaps/layer_image.h"
#include "psdfilter.h"

namespace psdtool {

struct LayerPlacement {
    std::string name;  // for messages: the file, or "layer N" for an empty one
    int32_t left = 0;
    int32_t top = 0;
    uint8_t opacity = 255;
    uint8_t clipping = 0;
    std::array<char, 4> blendMode{'n', 'o', 'r', 'm'};
};

class LayerStack {
public:
    LayerStack() = default;
    LayerStack(const LayerStack &) = delete;
    LayerStack &operator=(const LayerStack &) = delete;

    // Takes the layer's pixels into the list and keeps its transparency
    // bitmap; the next layer goes above it.
    void add(LayerImage image, const LayerPlacement &placement);

    size_t size() const { return infos_.size(); }
    const LayerPlacement &placement(size_t i) const { return placements_[i]; }
    bool hasColour(size_t i) const { return colour_[i]; }
    // The list's record of layer i (shares the list's storage).
    HostBitmap item(size_t i) const;
    const HostBitmap *transparency(size_t i) const { return infos_[i].transparencyBitmap; }

    // Puts the list, the records and the count into the request.
    void attach(SaveRequest &request);

private:
    host::OwnedList list_;
    std::vector<LayerPlacement> placements_;
    std::vector<bool> colour_;
    std::vector<LayerInfo> infos_;
    // Each transparency bitmap has its own heap record: LayerInfo points at it.
    std::vector<std::unique_ptr<host::OwnedBitmap>> alphas_;
};

}  // namespace psdtool
