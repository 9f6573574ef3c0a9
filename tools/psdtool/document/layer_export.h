// One layer of a PSD file written as a grey+alpha or RGBA image at the layer's
// own size: `psdtool export FILE OUT --layer N`, and each layer of `psdtool layers`.
#pragma once

#include <cstdint>
#include <string>

#include "files/output_target.h"
#include "formats/layer_look.h"
#include "formats/output_format.h"

namespace psdtool {

struct LayerExport {
    bool empty = false;  // the layer's rectangle is empty: no row came, no file was made
    int32_t width = 0;   // the layer's size as the probe reports it
    int32_t height = 0;
    LayerLook look;      // place from the probe; opacity, clipping, blend key as the load left them
};

// Loads layer `index` of `file` and writes it to `out` ("-": PAM on standard
// output) through a temporary name, opened when the first row arrives;
// `outName` says what may already be at OUT (output_target.h).
// `source` names the layer in messages. Throws ToolError, with the filter's
// status when it refused.
LayerExport exportLayer(const std::string &file, int32_t index, const std::string &out, OutputName outName,
                        OutputFormat format, const std::string &source);

}  // namespace psdtool
