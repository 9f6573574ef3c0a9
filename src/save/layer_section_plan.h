// What a layer section will hold, decided and checked before its first byte
// is written: the layers' rectangles and the section's length.
#pragma once

#include <cstdint>

#include "psd/layer_directory.h"
#include "psdfilter.h"

// A section longer than this cannot be named by its 32-bit length fields or
// reached by the host's signed 32-bit file positions.
inline constexpr int64_t LAYER_SECTION_LARGEST_END = INT32_MAX;

// Bytes of one layer record: rectangle, channel count, the channel table, the
// blend fields, extra data length, mask and ranges lengths, ranges, name.
inline constexpr uint32_t layerRecordSize(uint32_t channels) { return 90 + 6 * channels; }

// The displayed width and height of a bitmap: transposed orientations store
// its columns as rows.
void displayedSize(const HostBitmap &bitmap, int32_t *width, int32_t *height);

// Channels per layer at the request's depth: 2 at 8 bits per pixel, 4 at 24
// and 32; 0 for any other depth.
uint16_t layerChannelCount(int32_t bitsPerPixel);

// Fills entries[0 .. LayerCount - 1] (record position 0, rectangle, channel
// count) and *sectionLength, the bytes after the section length field pad
// byte included. The rectangle's size is the layer bitmap's displayed size,
// at LayerInfos[i] (left, top) or at (0, 0) without records, so the record
// always agrees with the data written. Returns a hostListGetItem failure
// unchanged, or FLT_INVALID_PARAMETER for a transparency bitmap of another
// size than its layer or not of 8 bits, a rectangle beyond 32-bit
// coordinates, or a section
// that would end past LAYER_SECTION_LARGEST_END when it starts at `start`.
// With extras, each record grows by what extras[i] adds to it.
int32_t planLayerSection(const SaveRequest &request, uint16_t channels, int64_t start, LayerEntry *entries,
                         uint32_t *sectionLength, const LayerExtra *extras = nullptr);

// The transparency bitmap the writer copies for layer i, or null when the
// layer is written opaque (no records, a null pointer, or no storage).
const HostBitmap *layerTransparency(const SaveRequest &request, int32_t index);
