// `psdtool layers FILE OUTDIR`: the whole document taken apart for editing
// elsewhere: composite.png, layer-NNN.png for every non-empty layer, and
// manifest.json describing them (read back by `create --manifest`).
#pragma once

#include "commands/options.h"

namespace psdtool {

int runLayers(const LayersOptions &options);

}  // namespace psdtool
