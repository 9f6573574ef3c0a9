#include "load/merge_layer_channels.h"

#include <cstring>

#include "host/host_imaging.h"
#include "load/channel_bitmaps.h"
#include "load/channel_geometry.h"
#include "psd/psd_layout.h"
#include "psdfilter.h"

namespace {

constexpr int32_t kMaxSlots = 4;

// The planes each role takes, the later of repeated ids winning.
struct Routing {
    int32_t slots = 0;                       // colour planes the mode merges
    HostBitmap *colour[kMaxSlots] = {};      // in the order the host's merge takes them
    HostBitmap *transparency = nullptr;
};

// Slot of a colour channel id in the host's merge order, or -1.
int32_t slotOf(int16_t colorMode, int16_t id) {
    switch (colorMode) {
    case PSD_MODE_GRAYSCALE: return id == 0 ? 0 : -1;
    case PSD_MODE_RGB: return id >= 0 && id <= 2 ? id : -1;
    case PSD_MODE_CMYK: {
        // Yellow, magenta, cyan, black.
        static constexpr int32_t order[4] = {2, 1, 0, 3};
        return id >= 0 && id <= 3 ? order[id] : -1;
    }
    default: return -1;
    }
}

Routing route(int16_t colorMode, const LayerEntry *entry, HostBitmap *bitmaps, const ChannelInfo *channels) {
    Routing routing;
    routing.slots = colorMode == PSD_MODE_GRAYSCALE ? 1 : colorMode == PSD_MODE_RGB ? 3 : 4;
    for (uint32_t i = 0; i < entry->channelCount; ++i) {
        const int16_t id = channels[i].id;
        if (id == PSD_CHANNEL_TRANSPARENCY) {
            routing.transparency = &bitmaps[i];
            continue;
        }
        const int32_t slot = slotOf(colorMode, id);
        if (slot >= 0) routing.colour[slot] = &bitmaps[i];
    }
    return routing;
}

bool lacksColour(const Routing &routing) {
    for (int32_t s = 0; s < routing.slots; ++s)
        if (routing.colour[s] == nullptr) return true;
    return false;
}

void releasePlane(HostBitmap *plane) {
    hostBitmapUnlock(plane);
    hostBitmapFree(plane);
}

// RGB and CMYK: inverts CMYK planes into ink, then merges. `white` stands in
// for every missing colour plane (inverted once, for CMYK).
int32_t mergeColour(HostBitmap *destination, const Routing &routing, HostBitmap *white, bool cmyk) {
    auto *table = static_cast<HostBitmap **>(hostMemAlloc(sizeof(HostBitmap *) * routing.slots));
    if (table == nullptr) return FLT_NO_MEMORY;
    int32_t result = HOST_OK;
    for (int32_t s = 0; s < routing.slots && result == HOST_OK; ++s) {
        table[s] = routing.colour[s] != nullptr ? routing.colour[s] : white;
        // PSD stores CMYK samples inverted; the stand-in is inverted once only.
        if (cmyk && routing.colour[s] != nullptr) result = hostInvert(table[s]);
    }
    if (result == HOST_OK && cmyk && lacksColour(routing)) result = hostInvert(white);
    if (result == HOST_OK) result = hostColorMerge(destination, table, cmyk ? HOST_MERGE_YMCK : HOST_MERGE_RGB);
    hostMemFree(table);
    return result;
}

}  // namespace

bool psdMergeTakesChannel(int16_t colorMode, int16_t id) {
    if (colorMode != PSD_MODE_GRAYSCALE && colorMode != PSD_MODE_RGB && colorMode != PSD_MODE_CMYK) return false;
    return id == PSD_CHANNEL_TRANSPARENCY || slotOf(colorMode, id) >= 0;
}

int32_t psdMergeLayerChannels(HostBitmap *destination, HostBitmap *transparency, const LayerEntry *entry,
                              HostBitmap *bitmaps, const ChannelInfo *channels, int16_t colorMode) {
    if (colorMode != PSD_MODE_GRAYSCALE && colorMode != PSD_MODE_RGB && colorMode != PSD_MODE_CMYK)
        return FLT_INVALID_FORMAT;
    const Routing routing = route(colorMode, entry, bitmaps, channels);

    int32_t result = HOST_OK;
    HostBitmap white;
    std::memset(&white, 0, sizeof white);
    const bool needsWhite = lacksColour(routing);
    if (colorMode == PSD_MODE_GRAYSCALE) {
        result = routing.colour[0] != nullptr
                     ? hostBitmapCopy(destination, routing.colour[0])
                     : psdCreateWhitePlane(destination, static_cast<int32_t>(psdSpan(entry->left, entry->right)),
                                           static_cast<int32_t>(psdSpan(entry->top, entry->bottom)));
    } else {
        if (needsWhite)
            result = psdCreateWhitePlane(&white, static_cast<int32_t>(psdSpan(entry->left, entry->right)),
                                         static_cast<int32_t>(psdSpan(entry->top, entry->bottom)));
        if (result == HOST_OK) result = mergeColour(destination, routing, &white, colorMode == PSD_MODE_CMYK);
        if (needsWhite) releasePlane(&white);
    }
    if (result != HOST_OK) return result;

    // The transparency plane itself is handed over rather than a copy of it:
    // the layer is held once. A host that gave no bitmap does not want it.
    if (routing.transparency != nullptr && transparency != nullptr) {
        HostBitmap *plane = routing.transparency;
        plane->orientation = 0;
        hostBitmapUnlock(plane);
        *transparency = *plane;
        std::memset(plane, 0, sizeof *plane);  // the caller's release now passes it by
    }
    return FLT_SUCCESS;
}
