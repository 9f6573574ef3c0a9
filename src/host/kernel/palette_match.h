// Nearest palette entry to a colour, for the palette depths.
#pragma once

#include <cstdint>

#include "host/host_bitmap.h"

namespace host {

// Entries a palette depth can address, bounded by the record's colour count
// when that is set.
inline int32_t usablePaletteEntries(const HostBitmap &bitmap) {
    int32_t reach = bitmap.bitsPerPixel >= 8 ? 256 : 1 << bitmap.bitsPerPixel;
    return bitmap.colorCount > 0 && bitmap.colorCount < reach ? bitmap.colorCount : reach;
}

// Index of the entry closest (squared distance) to red, green, blue; the
// lowest index on a tie.
inline uint32_t nearestEntry(const uint8_t *palette, int32_t entries, uint32_t red, uint32_t green, uint32_t blue) {
    uint32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int32_t i = 0; i < entries; ++i) {
        const uint8_t *entry = palette + 4 * i;
        int64_t db = int64_t{entry[0]} - blue, dg = int64_t{entry[1]} - green, dr = int64_t{entry[2]} - red;
        int64_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<uint32_t>(i);
        }
    }
    return best;
}

}  // namespace host
