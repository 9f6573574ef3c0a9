// Asking the filter to describe a file: the host's side of fltInfo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "psdfilter.h"

namespace psdtool {

// The text psdtool puts in ImageFileInfo.Compression before the probe; the
// probe overwrites it only for run-length image data.
inline constexpr const char *kHostCompressionText = "None";

struct Probe {
    int32_t status = 0;
    ImageFileInfo info{};
    std::optional<int32_t> layerIndex;  // set when a layer was chosen
    LayerInfo layer{};                  // the chosen layer's record as the probe left it
    // The probe wrote layer.left and layer.top: it succeeded and the index named a layer.
    bool layerDescribed() const;
};

// Opens `name` through the host (throws ToolError when it cannot be opened)
// and runs fltInfo on it, with a LoadRequest naming layer `layerIndex` if given.
Probe probeFile(const std::string &name, std::optional<int32_t> layerIndex);

// probeFile for work on the layers alone: a document whose composite the probe
// refuses only for being 16-bit CMYK is described as its layers load (8 bits a
// channel, by the filter's own section code); any other file as probeFile.
Probe probeLayerDocument(const std::string &name, std::optional<int32_t> layerIndex);

}  // namespace psdtool
