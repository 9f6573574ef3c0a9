// Every layer of a PSD file described in one walk (fltDescribeLayers), as the
// manifest's layer entries hold them: look, stored size, mask and the
// presence of what a save cannot carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/manifest.h"
#include "psdfilter.h"

namespace psdtool {

// Where a described layer's record and channel data are.
struct LayerPlace {
    LayerLocation location;               // for fltLoadLayerAt
    std::vector<uint32_t> channelLengths;  // stored lengths, in stored order
};

struct LayerDescriptions {
    int32_t status = 0;                 // fltDescribeLayers' result (16-bit CMYK: its layers' walk)
    std::vector<ManifestLayer> layers;  // those described, bottom first; no file, checksum or error
    std::vector<LayerPlace> places;     // one for each of `layers`
};

// Opens `file` through the host (throws ToolError when it cannot be opened)
// and describes its layers, those of a 16-bit CMYK document too; a walk that
// ends early keeps the layers before.
LayerDescriptions describeLayers(const std::string &file);

// `layer 3 "Blue screen" (hidden)`, `layer 5 "Group 1" (group, open)`: the
// index, the name (control characters as '?') and what marks it.
std::string layerLabel(size_t index, const ManifestLayer &layer);

// The indices of the layers named exactly `name`.
std::vector<int32_t> layersNamed(const LayerDescriptions &described, const std::string &name);

}  // namespace psdtool
