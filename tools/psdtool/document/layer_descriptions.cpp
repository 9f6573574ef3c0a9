#include "document/layer_descriptions.h"

#include <cstring>
#include <exception>

#include "document/host_read_file.h"

namespace psdtool {

namespace {

std::array<char, 4> keyOf(const char key[4]) {
    std::array<char, 4> out{};
    std::memcpy(out.data(), key, out.size());
    return out;
}

int32_t FLT_CALL keepDescription(const LayerDescription *d, FltHostValue user) {
    auto *layers = reinterpret_cast<std::vector<DescribedLayer> *>(user);
    try {  // nothing may unwind into the filter
        DescribedLayer &l = layers->emplace_back();
        l.index = d->index;
        l.left = d->left;
        l.top = d->top;
        l.width = static_cast<int32_t>(static_cast<int64_t>(d->right) - d->left);
        l.height = static_cast<int32_t>(static_cast<int64_t>(d->bottom) - d->top);
        l.opacity = d->opacity;
        l.fillOpacity = d->fillOpacity;
        l.clipping = d->clipping;
        l.flags = d->flags;
        l.blendKey = keyOf(d->blendModeKey);
        l.hidden = d->hidden != 0;
        l.sectionKind = d->sectionKind;
        l.sectionBlendKey = keyOf(d->sectionBlendKey);
        l.hasMask = d->hasMask != 0;
        l.maskDefaultColor = d->maskDefaultColor;
        l.maskLeft = d->maskLeft;
        l.maskTop = d->maskTop;
        l.maskWidth = static_cast<int32_t>(static_cast<int64_t>(d->maskRight) - d->maskLeft);
        l.maskHeight = static_cast<int32_t>(static_cast<int64_t>(d->maskBottom) - d->maskTop);
        l.hasEffects = d->hasEffects != 0;
        l.hasType = d->hasType != 0;
        l.hasVectorMask = d->hasVectorMask != 0;
        l.name.assign(d->name, d->nameLength);
        return FLT_SUCCESS;
    } catch (const std::exception &) {
        return FLT_NO_MEMORY;
    }
}

}  // namespace

LayerDescriptions describeLayers(const std::string &file) {
    HostReadFile opened(file);
    LayerDescriptions result;
    result.status = fltDescribeLayers(opened.handle(), keepDescription, reinterpret_cast<FltHostValue>(&result.layers));
    return result;
}

}  // namespace psdtool
