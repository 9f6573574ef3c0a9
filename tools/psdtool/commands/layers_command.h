// `psdtool layers FILE OUTDIR`: the whole document taken apart for editing
// elsewhere: composite.png, layer-NNN.png for every non-empty layer, and
// manifest.json describing them (read back by `create --manifest`).
#pragma once

#include <string>

#include "formats/png_settings.h"

namespace psdtool {

struct LayersOptions {
    std::string file;
    std::string outDir;
    PngSettings png;
};

int runLayers(const LayersOptions &options);

}  // namespace psdtool
