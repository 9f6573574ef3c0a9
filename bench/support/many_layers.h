// A grey 1 x 1 document of many 1 x 1 layers: what the layer directory's and
// the layers command's benchmarks run on.
#pragma once

#include "support/psd_writer.h"

namespace psdbench {

// `count` layers, one raw channel each, named as a writer of real files names
// them. Without `realComposite` the version information (resource 1057) says
// the composite is not the picture, so psdtool renders it from the layers.
psdtest::Bytes manyLayers(int count, bool realComposite = true);

}  // namespace psdbench
