/*
 * Builds and frees the block of bitmap records for a layer's channels, with every plane filled
 * white before any decoding. The block comes from hostMemAlloc and the pixels from the bitmap
 * calls, so release goes through the planes first, while their records still exist. A plane stays
 * locked from its creation until that release.
 */
#include "load/channel_bitmaps.h"

#include <cstring>

#include "load/channel_geometry.h"
#include "load/merge_layer_channels.h"
#include "psdfilter.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

void releasePlane(HostBitmap *plane) {
    hostBitmapUnlock(plane);
    hostBitmapFree(plane);
}

}  // namespace

int32_t psdCreateWhitePlane(HostBitmap *plane, int32_t width, int32_t height) {
    int32_t result = hostBitmapInit(plane, width, height, 8);
    if (result != HOST_OK) return result;
    result = hostBitmapAllocate(plane, 1);
    if (result != HOST_OK) return result;  // nothing allocated to give back
    hostBitmapLock(plane);
    hostBitmapGrayPalette(plane);
    plane->colorCount = 256;
    result = hostBitmapFill(plane, kWhite);
    // By now the plane is locked and owns storage, so a failed fill has to undo both.
    if (result != HOST_OK) releasePlane(plane);
    return result;
}

int32_t psdCreateChannelBitmaps(HostBitmap **table, const ChannelInfo *channels, const LayerEntry *entry,
                                int16_t colorMode) {
    const uint16_t channelCount = entry->channelCount;
    auto *planes = static_cast<HostBitmap *>(hostMemAlloc(uint32_t{channelCount} * sizeof(HostBitmap)));
    *table = planes;
    // Tested before the null check: with no records to hold, a null block is no failure.
    if (channelCount == 0) return FLT_SUCCESS;
    if (planes == nullptr) return FLT_NO_MEMORY;
    // psdLoadLayer has checked that the layer's size fits a bitmap.
    const auto width = static_cast<int32_t>(psdSpan(entry->left, entry->right));
    const auto height = static_cast<int32_t>(psdSpan(entry->top, entry->bottom));
    for (uint32_t i = 0; i < channelCount; ++i) {
        // hostMemAlloc leaves the bytes unset, and the release visits skipped records too, so each
        // is cleared before the skip.
        std::memset(&planes[i], 0, sizeof planes[i]);
        // A plane no merge reads would only hold memory: its channel is decoded without one.
        if (!psdMergeTakesChannel(colorMode, channels[i].id)) continue;
        const int32_t result = psdCreateWhitePlane(&planes[i], width, height);
        if (result != HOST_OK) {
            // Plane i has already given back its own storage; at i = 2 only records 0 and 1 are
            // released here.
            psdReleaseChannelBitmaps(planes, i);
            *table = nullptr;
            return result;
        }
    }
    return FLT_SUCCESS;
}

void psdReleaseChannelBitmaps(HostBitmap *table, uint32_t count) {
    if (table != nullptr)
        for (uint32_t i = 0; i < count; ++i) releasePlane(&table[i]);
    hostMemFree(table);
}
