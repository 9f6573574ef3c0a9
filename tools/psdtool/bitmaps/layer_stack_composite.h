// The composite of a save made from its own layer stack by the layer-stack
// renderer, on white: what `create` stores when no composite image is given
// or the given one no longer shows the layers.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmaps/layer_stack.h"
#include "bitmaps/layer_stack_renderer.h"
#include "host/host_raii.hpp"

namespace psdtool {

// The renderer's record of a layer of this look, without pixels and at fill
// opacity 255; a group's blend key is its divider's, else `groupKey`.
StackEntry stackEntryOf(const LayerLook &look, const LayerFeatures &features, const std::array<char, 4> &groupKey);

struct StackComposite {
    host::OwnedBitmap bitmap;              // width x height, 24-bit or 8-bit grey; no storage when it cannot be made
    std::vector<RenderProblem> problems;   // why it could not be rendered
};

// Renders `stack` on a width x height canvas (24-bit colour when `colour`,
// else 8-bit grey): modes, opacity, clipping, groups, hidden layers left out.
// Throws ToolError when the host has no room for it.
StackComposite renderStack(const LayerStack &stack, int32_t width, int32_t height, bool colour);

}  // namespace psdtool
