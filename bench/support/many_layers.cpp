/*
 * Builds the document in memory as a PsdSpec, one single-pixel layer at a time, and lets the
 * tests' PSD writer turn it into bytes.
 */
#include "support/many_layers.h"

#include <string>

namespace psdbench {

psdtest::Bytes manyLayers(int count, bool realComposite) {
    psdtest::PsdSpec spec;
    spec.channels = 1;
    spec.mode = 1;
    spec.planes = {psdtest::Bytes{0x80}};
    // A count of zero or less adds no layers, leaving just the composite.
    for (int i = 0; i < count; ++i) {
        psdtest::Layer layer;
        layer.bottom = layer.right = 1;
        psdtest::LayerChannel grey;
        grey.plane = psdtest::Bytes{0x80};
        layer.channels.push_back(grey);
        layer.name = "Layer " + std::to_string(i);
        spec.layers.push_back(layer);
    }
    if (!realComposite) {
        psdtest::ImageResource versionInfo;
        versionInfo.id = 1057;
        versionInfo.data = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};  // version 1, no real merged image
        spec.resources.push_back(versionInfo);
    }
    return psdtest::buildPsd(spec);
}

}  // namespace psdbench
