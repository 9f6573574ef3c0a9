/*
 * Works out where each layer lies and how many bytes the layer section will take, without touching
 * the file. planLayerSection walks the layer list once, fills one LayerEntry per layer and grows a
 * 64-bit running length. psdWriteLayerSection calls it before writing and later holds the bytes
 * written against this length, so both sides must count the same fields.
 */
#include "save/layer_section_plan.h"

#include <cstring>

#include "host/host_kernel.h"
#include "save/layer_extra_blocks.h"
#include "save/layer_record_writer.h"

namespace {

bool isTransposed(int32_t orientation) {
    return orientation == 4 || orientation == 5 || orientation == 7 || orientation == 8;
}

bool fitsInt32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

}  // namespace

void displayedSize(const HostBitmap &bitmap, int32_t *width, int32_t *height) {
    const bool transposed = isTransposed(bitmap.orientation);
    *width = transposed ? bitmap.height : bitmap.width;
    *height = transposed ? bitmap.width : bitmap.height;
}

// A save at 1 bit per pixel gets 0 here, which psdWriteLayerSection turns into
// FLT_INVALID_PARAMETER when there are layers to write.
uint16_t layerChannelCount(int32_t bitsPerPixel) {
    if (bitsPerPixel == 8) return 2;
    if (bitsPerPixel == 24 || bitsPerPixel == 32) return 4;
    return 0;
}

const HostBitmap *layerTransparency(const SaveRequest &request, int32_t index) {
    if (request.LayerInfos == nullptr) return nullptr;
    const HostBitmap *alpha = request.LayerInfos[index].transparencyBitmap;
    if (alpha == nullptr || (alpha->flags & HOST_BITMAP_ALLOCATED) == 0) return nullptr;
    return alpha;
}

int32_t planLayerSection(const SaveRequest &request, uint16_t channels, int64_t start, LayerEntry *entries,
                         uint32_t *sectionLength, const LayerExtra *extras) {
    // Layer info length and layer count, then the records and the data.
    int64_t length = 6;
    for (int32_t i = 0; i < request.LayerCount; ++i) {
        HostBitmap layer;
        std::memset(&layer, 0, sizeof layer);
        const int32_t got = hostListGetItem(request.LayerList, i, &layer);
        if (got != HOST_OK) return got;
        int32_t width = 0, height = 0;
        displayedSize(layer, &width, &height);
        if (width < 0 || height < 0) return FLT_INVALID_PARAMETER;
        if (const HostBitmap *alpha = layerTransparency(request, i)) {
            int32_t alphaWidth = 0, alphaHeight = 0;
            displayedSize(*alpha, &alphaWidth, &alphaHeight);
            // Its rows are written byte for byte as the transparency channel.
            if (alphaWidth != width || alphaHeight != height || alpha->bitsPerPixel != 8) return FLT_INVALID_PARAMETER;
        }
        int64_t top = 0, left = 0;
        if (request.LayerInfos != nullptr) {
            top = request.LayerInfos[i].top;
            left = request.LayerInfos[i].left;
        }
        // The sums are formed in 64 bits, so a top of INT32_MAX with height 1 is caught here
        // instead of wrapping in the casts below.
        if (!fitsInt32(top + height) || !fitsInt32(left + width)) return FLT_INVALID_PARAMETER;
        LayerEntry &entry = entries[i];
        std::memset(&entry, 0, sizeof entry);
        entry.top = static_cast<int32_t>(top);
        entry.left = static_cast<int32_t>(left);
        entry.bottom = static_cast<int32_t>(top + height);
        entry.right = static_cast<int32_t>(left + width);
        entry.channelCount = channels;
        // Each channel: the compression word and one byte a pixel. Checked as
        // it grows, so the sum itself never overflows.
        const int64_t pixels = static_cast<int64_t>(width) * height;
        // A 10 by 5 layer with 4 channels adds 114 + 4 * (2 + 50) = 322 bytes, so alone it makes
        // the length 6 + 322 = 328.
        length += layerRecordSize(channels) + static_cast<int64_t>(channels) * (2 + pixels);
        // layerRecordSize already counts the generated name field, which the extra's tail
        // replaces.
        if (extras != nullptr) length += layerExtraTailSize(&extras[i]) - LAYER_NAME_FIELD_SIZE;
        if (start + 4 + length > LAYER_SECTION_LARGEST_END) return FLT_INVALID_PARAMETER;
    }
    // With 2 or 4 channels and no extras every term is even; only an extra's tail can make the sum
    // odd. The end is checked again because the pad byte moves it.
    length += length & 1;
    if (start + 4 + length > LAYER_SECTION_LARGEST_END) return FLT_INVALID_PARAMETER;
    *sectionLength = static_cast<uint32_t>(length);
    return FLT_SUCCESS;
}
