// The layers of a save as the filter takes them: a host bitmap list (which
// owns the layer pixels), one LayerInfo record per layer and the transparency
// bitmaps those name. Everything is released with the stack.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bitmaps/layer_image.h"
#include "formats/layer_look.h"
#include "host/host_raii.hpp"
#include "psdfilter.h"

namespace psdtool {

class LayerStack {
public:
    LayerStack() = default;
    LayerStack(const LayerStack &) = delete;
    LayerStack &operator=(const LayerStack &) = delete;

    // Takes the layer's pixels into the list and keeps its transparency
    // bitmap; the next layer goes above it. `name` is for messages: the file,
    // or "layer N" for an empty one.
    void add(LayerImage image, std::string name, const LayerLook &look);

    size_t size() const { return infos_.size(); }
    const std::string &name(size_t i) const { return names_[i]; }
    const LayerLook &look(size_t i) const { return looks_[i]; }
    bool hasColour(size_t i) const { return colour_[i]; }
    // The list's record of layer i (shares the list's storage).
    HostBitmap item(size_t i) const;
    const HostBitmap *transparency(size_t i) const { return infos_[i].transparencyBitmap; }

    // Puts the list, the records and the count into the request.
    void attach(SaveRequest &request);

private:
    host::OwnedList list_;
    std::vector<std::string> names_;
    std::vector<LayerLook> looks_;
    std::vector<bool> colour_;
    std::vector<LayerInfo> infos_;
    // Each transparency bitmap has its own heap record: LayerInfo points at it.
    std::vector<std::unique_ptr<host::OwnedBitmap>> alphas_;
};

}  // namespace psdtool
