// Why the layer-stack renderer cannot draw a layer, in words for a message.
#pragma once

#include <string>

#include "bitmaps/layer_stack_renderer.h"

namespace psdtool {

// "its blend mode 'hue ' is not rendered", "it has a layer mask", ...
std::string renderProblemText(const RenderProblem &problem);

}  // namespace psdtool
