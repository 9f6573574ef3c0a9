#include "bitmaps/layer_stack.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "report/tool_error.h"

namespace psdtool {

void LayerStack::add(LayerImage image, std::string name, const LayerLook &look, LayerRecordExtras extras) {
    if (list_.get() == nullptr) throw ToolError("out of memory");
    auto alpha = std::make_unique<host::OwnedBitmap>(std::move(image.alpha));
    if (list_.append(image.pixels) != HOST_OK) throw ToolError(name + ": cannot add the layer");
    LayerInfo info{};
    info.size = FLT_LAYER_INFO_SIZE;
    applyLook(look, info);
    info.transparencyBitmap = (*alpha)->pixels != nullptr ? alpha->get() : nullptr;
    names_.push_back(std::move(name));
    looks_.push_back(look);
    extras_.push_back(std::move(extras));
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

const LayerExtra *LayerStack::saveExtras() {
    if (std::all_of(extras_.begin(), extras_.end(), [](const LayerRecordExtras &e) { return e.plain(); }))
        return nullptr;
    saveExtras_.assign(extras_.size(), LayerExtra{});
    for (size_t i = 0; i < extras_.size(); ++i) {
        const LayerRecordExtras &from = extras_[i];
        LayerExtra &to = saveExtras_[i];
        to.name = from.name ? from.name->c_str() : nullptr;
        to.flags = from.flags;
        to.sectionKind = from.sectionKind;
        std::memcpy(to.sectionBlendKey, from.sectionBlendKey.data(), sizeof to.sectionBlendKey);
    }
    return saveExtras_.data();
}

}  // namespace psdtool
