/*
 * Turns an image down by its width, height and depth alone: one check compares the padded bitmap
 * size with the host's limits, the other compares each side with what a save can hold. Both return
 * quietly when the image fits and otherwise throw an error that gives the size and the limit.
 */
#include "formats/host_limits.h"

#include "host/host_ledger.h"
#include "report/tool_error.h"
#include "save/save_plan.h"

namespace psdtool {

// 5 pixels of 24 bits are 120 bits; (120 + 31) / 32 gives 4 words, so 16 bytes.
int64_t paddedRowBytes(int64_t width, int64_t bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

void checkFitsHostLimits(int64_t width, int64_t height, int64_t bitsPerPixel, const std::string &displayName) {
    HostLimits limits{};
    hostLimitsGet(&limits);
    uint64_t cap = limits.maxAllocation;
    // A limit of 0 means none, so the smaller of the limits that are set becomes the cap.
    if (limits.maxLiveBytes != 0 && (cap == 0 || limits.maxLiveBytes < cap)) cap = limits.maxLiveBytes;
    // Width and height are below 2^31 and bits per pixel at most 24, so this cannot overflow.
    const uint64_t bytes = static_cast<uint64_t>(paddedRowBytes(width, bitsPerPixel)) * static_cast<uint64_t>(height);
    if (cap != 0 && bytes > cap)
        throw fileError(displayName, "image too large: " + std::to_string(width) + " x " + std::to_string(height) +
                                         " needs " + std::to_string(bytes) + " bytes, above the host's limit of " +
                                         std::to_string(cap) + " (see --max-allocation, --max-memory)");
}

void checkSaveableSides(int64_t width, int64_t height, const std::string &displayName) {
    if (width <= SAVE_MAX_DIMENSION && height <= SAVE_MAX_DIMENSION) return;
    const std::string side = std::string(width > SAVE_MAX_DIMENSION ? "wider" : "taller") + " than " +
                             std::to_string(SAVE_MAX_DIMENSION) + " pixels";
    throw fileError(displayName, "image too large: " + std::to_string(width) + " x " + std::to_string(height) +
                                     " pixels, " + side + "; a PSD file holds at most " +
                                     std::to_string(SAVE_MAX_DIMENSION) + " pixels a side");
}

}  // namespace psdtool
