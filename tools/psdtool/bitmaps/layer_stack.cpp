/*
 * Keeps the layers of a save in parallel vectors, so index i means the same layer in the host list
 * and in each vector that `add` fills. Layers go in bottom first; `attach` and `saveExtras` then
 * hand out pointers into these members. A later `add` may move that storage, so both are called
 * after the last one.
 */
#include "bitmaps/layer_stack.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "report/tool_error.h"

namespace psdtool {

void LayerStack::add(LayerImage image, std::string name, const LayerLook &look, LayerFeatures features) {
    if (list_.get() == nullptr) throw ToolError("out of memory");
    auto alpha = std::make_unique<host::OwnedBitmap>(std::move(image.alpha));
    if (list_.append(image.pixels) != HOST_OK) throw ToolError(name + ": cannot add the layer");
    LayerInfo info{};
    info.size = FLT_LAYER_INFO_SIZE;
    applyLook(look, info);
    // Null here means no transparency: the composite then takes the whole layer as opaque.
    info.transparencyBitmap = (*alpha)->pixels != nullptr ? alpha->get() : nullptr;
    names_.push_back(std::move(name));
    looks_.push_back(look);
    features_.push_back(features);
    colour_.push_back(image.hasColour());
    infos_.push_back(info);
    alphas_.push_back(std::move(alpha));
}

HostBitmap LayerStack::item(size_t i) const {
    HostBitmap record;
    // Zeroed first, so a record that is not filled in reads as null pixels and no size.
    std::memset(&record, 0, sizeof record);
    hostListGetItem(list_.get(), static_cast<int32_t>(i), &record);
    return record;
}

void LayerStack::attach(SaveRequest &request) {
    request.LayerList = list_.get();
    request.LayerInfos = infos_.data();
    request.LayerCount = static_cast<int32_t>(infos_.size());
}

const LayerExtra *LayerStack::saveExtras() {
    const auto plain = [](const LayerLook &look) {
        return !look.name && look.flags == FLT_LAYER_FLAGS_DEFAULT && look.kind == LayerKind::Layer;
    };
    if (std::all_of(looks_.begin(), looks_.end(), plain)) return nullptr;
    saveExtras_.assign(looks_.size(), LayerExtra{});
    for (size_t i = 0; i < looks_.size(); ++i) {
        const LayerLook &look = looks_[i];
        LayerExtra &extra = saveExtras_[i];
        extra.name = look.name ? look.name->c_str() : nullptr;
        extra.flags = look.flags;
        extra.sectionKind = static_cast<uint8_t>(look.kind);
        // Without a divider key the field keeps the zero bytes set by `assign`.
        if (look.groupMarker() && look.sectionBlendMode)
            std::memcpy(extra.sectionBlendKey, look.sectionBlendMode->data(), sizeof extra.sectionBlendKey);
    }
    return saveExtras_.data();
}

}  // namespace psdtool
