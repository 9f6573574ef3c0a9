// The host's memory limits as they bear on an image psdtool is about to hold.
#pragma once

#include <cstdint>
#include <string>

namespace psdtool {

// Allocated bytes per stored row: the host's layout, rows padded to 4 bytes.
int64_t paddedRowBytes(int64_t width, int64_t bitsPerPixel);

// Refuses, before anything is decoded, an image whose host bitmap could not be
// allocated under the host's limits: a small compressed file may promise
// gigabytes. Throws ToolError naming `displayName`.
void checkFitsHostLimits(int64_t width, int64_t height, int64_t bitsPerPixel, const std::string &displayName);

// Refuses, from the header, an input image that no PSD file can hold (the
// save's SAVE_MAX_DIMENSION pixels a side), before
// any storage is made for it. Throws ToolError naming `displayName`.
void checkSaveableSides(int64_t width, int64_t height, const std::string &displayName);

}  // namespace psdtool
