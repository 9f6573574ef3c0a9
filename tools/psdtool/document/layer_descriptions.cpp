#include "document/layer_descriptions.h"

#include <exception>
#include <utility>

#include "document/host_read_file.h"
#include "psd/describe_layers.h"

namespace psdtool {

namespace {

// A side as the probe reports it: the edges' difference wrapped to 32 bits, so
// a hostile rectangle gives the probe's figure instead of a signed overflow.
int32_t span(int32_t from, int32_t to) {
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

ManifestLayer describedLayer(const LayerDescription &layer) {
    ManifestLayer described;
    described.look = lookOf(layer);
    described.width = span(layer.left, layer.right);
    described.height = span(layer.top, layer.bottom);
    if (layer.hasMask != 0)
        described.mask = ManifestMask{layer.maskLeft, layer.maskTop, span(layer.maskLeft, layer.maskRight),
                                      span(layer.maskTop, layer.maskBottom), layer.maskDefaultColor};
    described.effects = layer.hasEffects != 0;
    described.type = layer.hasType != 0;
    described.vectorMask = layer.hasVectorMask != 0;
    return described;
}

// Nothing may unwind into the filter.
int32_t FLT_CALL takeDescription(const LayerDescription *layer, FltHostValue userData) {
    auto *described = reinterpret_cast<LayerDescriptions *>(userData);
    try {
        LayerPlace place{{sizeof(LayerLocation), layer->index, layer->recordOffset, layer->channelDataOffset}, {}};
        for (uint32_t c = 0; c < layer->channelCount; ++c) place.channelLengths.push_back(layer->channels[c].length);
        described->places.push_back(std::move(place));
        described->layers.push_back(describedLayer(*layer));
        return FLT_SUCCESS;
    } catch (const std::exception &) {
        // The place goes first; one whose layer was not kept goes too.
        if (described->places.size() > described->layers.size()) described->places.pop_back();
        return FLT_NO_MEMORY;
    }
}

std::string printable(const std::string &name) {
    std::string shown = name;
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return shown;
}

}  // namespace

LayerDescriptions describeLayers(const std::string &file) {
    const HostReadFile opened(file);
    LayerDescriptions described;
    const auto userData = reinterpret_cast<FltHostValue>(&described);
    described.status = fltDescribeLayers(opened.handle(), takeDescription, userData);
    // A refused mode got no callback; 16-bit CMYK layers are still described
    // by the filter's walk behind the probe's checks for layers.
    if (described.status == FLT_UNSUPPORTED_MODE)
        described.status = psdDescribeLayerDocument(opened.handle(), takeDescription, userData);
    return described;
}

std::string layerLabel(size_t index, const ManifestLayer &layer) {
    const LayerLook &look = layer.look;
    std::string label = "layer " + std::to_string(index) + " \"" + printable(look.name.value_or("")) + "\"";
    std::string marks;
    switch (look.kind) {
    case LayerKind::Layer: break;
    case LayerKind::GroupOpen: marks = "group, open"; break;
    case LayerKind::GroupClosed: marks = "group, closed"; break;
    case LayerKind::GroupEnd: marks = "group end"; break;
    }
    if (look.hidden()) marks += marks.empty() ? "hidden" : ", hidden";
    return marks.empty() ? label : label + " (" + marks + ")";
}

std::vector<int32_t> layersNamed(const LayerDescriptions &described, const std::string &name) {
    std::vector<int32_t> found;
    for (size_t i = 0; i < described.layers.size(); ++i)
        if (described.layers[i].look.name == name) found.push_back(static_cast<int32_t>(i));
    return found;
}

}  // namespace psdtool
