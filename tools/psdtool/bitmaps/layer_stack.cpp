#include "bitmaps/layer_stack.h"

#include <cstring>
#include <memory>

#include "report/tool_error.h"

namespace psdtool {

void LayerStack::add(LayerImage image, const LayerPlacement &placement) {
    if (list_.get() == nullptr) throw ToolError("out of memory");
    auto alpha = std::make_unique<host::OwnedBitmap>(std::move(image.alpha));
    if (list_.append(image.pixels) != HOST_OK) throw ToolError(placement.name + ": cannot add the layer");
    LayerInfo info{};
    info.size = FLT_LAYER_INFO_SIZE;
    info.left = placement.left;
    info.top = placement.top;
    info.opacity = placement.opacity;
    info.clipping = placement.clipping;
    std::memcpy(info.blendModeKey, placement.blendMode.data(), 4);
    info.transparencyBitmap = (*alpha)->pixels != nullptr ? alpha->get() : nullptr;
    placements_.push_back(placement);
    colour_.push_back(image.hasColour());
    infos_.push_back(info);
    alphas_.push_back(std::move(alpha));
}

HostBitmap LayerStack::item(size_t i) const {
    HostBitmap record;
    std::memset(&record, 0, sizeof record);
    hostListGetItem(list_.get(), static_cast<int32_t>(i), &record);
    return record;
}

void LayerStack::attach(SaveRequest &request) {
    request.LayerList = list_.get();
    request.LayerInfos = infos_.data();
    request.LayerCount = static_cast<int32_t>(infos_.size());
}

}  // namespace psdtool
