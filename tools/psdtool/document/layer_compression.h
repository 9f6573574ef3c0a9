// The compression a layer's channel data is stored with, where the load
// refused it: what a refusal names when a layer is neither raw nor run-length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "document/layer_descriptions.h"

namespace psdtool {

// The first compression word of the layer at `place` in `file` that is
// neither raw (0) nor run-length (1), each channel found after the stored
// lengths of those before it; none when there is none or it cannot be read.
std::optional<uint16_t> unreadLayerCompression(const std::string &file, const LayerPlace &place);

}  // namespace psdtool
