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

// What a layer record has that a save does not keep but a render of the
// stack must know of (the manifest says it was there).
struct LayerFeatures {
    bool hasMask = false, hasEffects = false, isType = false, hasVectorMask = false;
};

class LayerStack {
public:
    LayerStack() = default;
    LayerStack(const LayerStack &) = delete;
    LayerStack &operator=(const LayerStack &) = delete;

    // Takes the layer's pixels into the list and keeps its transparency
    // bitmap; the next layer goes above it. `name` is for messages: the file,
    // or "layer N" for an empty one.
    void add(LayerImage image, std::string name, const LayerLook &look, LayerFeatures features = {});

    size_t size() const { return infos_.size(); }
    const std::string &name(size_t i) const { return names_[i]; }
    const LayerLook &look(size_t i) const { return looks_[i]; }
    const LayerFeatures &features(size_t i) const { return features_[i]; }
    bool hasColour(size_t i) const { return colour_[i]; }
    // The list's record of layer i (shares the list's storage).
    HostBitmap item(size_t i) const;
    const HostBitmap *transparency(size_t i) const { return infos_[i].transparencyBitmap; }

    // Puts the list, the records and the count into the request.
    void attach(SaveRequest &request);
    // The fltSaveLayers records of the looks' names, flags and group markers
    // (valid while the stack lives), or null when no layer has any of them
    // beyond fltSave's defaults, so that fltSave writes the same file.
    const LayerExtra *saveExtras();

private:
    host::OwnedList list_;
    std::vector<std::string> names_;
    std::vector<LayerLook> looks_;
    std::vector<LayerFeatures> features_;
    std::vector<LayerExtra> saveExtras_;
    std::vector<bool> colour_;
    std::vector<LayerInfo> infos_;
    // Each transparency bitmap has its own heap record: LayerInfo points at it.
    std::vector<std::unique_ptr<host::OwnedBitmap>> alphas_;
};

}  // namespace psdtool
