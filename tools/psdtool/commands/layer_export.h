// One layer of a PSD file written as a grey+alpha or RGBA image at the layer's
// own size: `psdtool export FILE OUT --layer N`, and each layer of `psdtool layers`.
#pragma once

#include <cstdint>
#include <string>

#include "commands/export_command.h"
#include "psdfilter.h"

namespace psdtool {

struct LayerExport {
    bool empty = false;     // the layer's rectangle is empty: no row came, no file was made
    int32_t left = 0;       // the layer's place and size as the probe reports them
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    LayerInfo layer{};      // as the load left it: position, opacity, clipping, blend key
};

// Loads layer `index` of `options.file` and writes it to `options.out` ("-":
// PAM on standard output) through a temporary name, opened when the first row
// arrives. `source` names the layer in messages. Throws ToolError, with the
// filter's status when it refused.
LayerExport exportLayer(const ExportOptions &options, int32_t index, const std::string &source);

// `export --layer N`: an empty layer is a note on stderr and exit 0.
int runLayerExport(const ExportOptions &options);

}  // namespace psdtool
