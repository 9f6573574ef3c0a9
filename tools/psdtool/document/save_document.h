// The last step of every create: fltSave through a temporary file beside OUT,
// renamed over it only when the save succeeds.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_bitmap.h"

namespace psdtool {

class LayerStack;

// Saves `main` at `depth` bits per pixel, with `layers` when given. Throws
// ToolError naming `out`, the status and its cause when the filter refuses.
void saveDocument(const std::string &out, HostBitmap &main, int32_t depth, LayerStack *layers = nullptr);

}  // namespace psdtool
