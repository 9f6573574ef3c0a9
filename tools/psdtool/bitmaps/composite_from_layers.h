// The composite of a layered document made from its layers: each layer over
// the ones below it with normal blending, on white.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host_raii.hpp"

namespace psdtool {

struct BlendLayer {
    const HostBitmap *pixels;  // 8-bit grey or palette, 24- or 32-bit colour
    const HostBitmap *alpha;   // 8-bit, or null: opaque
    int32_t left;
    int32_t top;
    uint8_t opacity;
};

// A width x height bitmap (24-bit when `colour`, else 8-bit grey) with the
// layers blended in order, bottom first: weight = alpha x opacity / 255, each
// sample new = (layer x weight + below x (255 - weight)) / 255, rounded.
// Parts of a layer outside the canvas are left out. Throws ToolError when the
// host has no room for it.
host::OwnedBitmap blendComposite(int32_t width, int32_t height, bool colour, const std::vector<BlendLayer> &layers);

}  // namespace psdtool
