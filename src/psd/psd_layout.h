// Where things sit in a PSD file (version 1), as far as the filter reads or
// writes them. Offsets are in bytes; every multi-byte field is big-endian.
#pragma once

#include <cstdint>

// File header, then the colour mode data length: read and written as one block.
inline constexpr uint32_t PSD_HEADER_BLOCK_SIZE = 30;
inline constexpr uint32_t PSD_HEADER_SIGNATURE = 0;
inline constexpr uint32_t PSD_HEADER_VERSION = 4;
inline constexpr uint32_t PSD_HEADER_CHANNELS = 12;
inline constexpr uint32_t PSD_HEADER_HEIGHT = 14;
inline constexpr uint32_t PSD_HEADER_WIDTH = 18;
inline constexpr uint32_t PSD_HEADER_DEPTH = 22;
inline constexpr uint32_t PSD_HEADER_MODE = 24;
inline constexpr uint32_t PSD_HEADER_COLOR_MODE_LENGTH = 26;

inline constexpr char PSD_FILE_SIGNATURE[4] = {'8', 'B', 'P', 'S'};
inline constexpr uint16_t PSD_VERSION = 1;

// Colour modes (signed 16-bit in the header).
inline constexpr int16_t PSD_MODE_BITMAP = 0;
inline constexpr int16_t PSD_MODE_GRAYSCALE = 1;
inline constexpr int16_t PSD_MODE_INDEXED = 2;
inline constexpr int16_t PSD_MODE_RGB = 3;
inline constexpr int16_t PSD_MODE_CMYK = 4;
inline constexpr int16_t PSD_MODE_DUOTONE = 8;

// Channels beyond these are ignored: colour plus one alpha (CMYK has four colours).
inline constexpr int16_t PSD_MAX_CHANNELS = 4;
inline constexpr int16_t PSD_MAX_CHANNELS_CMYK = 5;

// Indexed colour table: 256 red values, then 256 green, then 256 blue.
inline constexpr uint32_t PSD_COLOR_TABLE_SIZE = 768;
inline constexpr uint32_t PSD_COLOR_TABLE_ENTRIES = 256;

// Image resource blocks: signature, id, name (length byte, characters, pad to
// even), data size, data (pad to even).
inline constexpr char PSD_RESOURCE_SIGNATURE[4] = {'8', 'B', 'I', 'M'};
inline constexpr uint32_t PSD_RESOURCE_SIGNATURE_AND_ID_SIZE = 6;
// The smallest block: signature, id, empty name (2 bytes), data size.
inline constexpr int64_t PSD_RESOURCE_MIN_BLOCK_SIZE = 12;
inline constexpr uint16_t PSD_RESOURCE_RESOLUTION = 1005;
inline constexpr uint32_t PSD_RESOLUTION_DATA_SIZE = 16;

// Resolution units of resource 1005.
inline constexpr uint16_t PSD_UNIT_PER_INCH = 1;
inline constexpr uint16_t PSD_UNIT_PER_CM = 2;
// Centimetres per inch as the single-precision constant, widened to double.
inline constexpr double PSD_CM_PER_INCH = static_cast<double>(2.54f);

// Layer and mask information: section length, layer info length, layer
// count (4, 4 and 2 bytes), then the first layer record.
inline constexpr uint32_t PSD_LAYER_RECORDS_OFFSET = 10;

// One layer record: rectangle (top, left, bottom, right), channel count,
// channel entries, blend mode signature and key, opacity, clipping, flags,
// filler, extra data length, then the extra data.
inline constexpr uint32_t PSD_LAYER_CHANNEL_ENTRIES_OFFSET = 18;
inline constexpr uint32_t PSD_CHANNEL_ENTRY_SIZE = 6;
inline constexpr uint32_t PSD_LAYER_BLEND_FIELDS_SIZE = 12;
// Mask data: 4-byte length, then (when not 0) the mask rectangle and more.
inline constexpr uint32_t PSD_LAYER_MASK_RECT_SIZE = 16;
// Mask data of at least this length holds, after the rectangle, default colour
// and flags, the real flags, the real background and the real mask rectangle.
inline constexpr uint32_t PSD_LAYER_REAL_MASK_MIN_LENGTH = 36;
inline constexpr uint32_t PSD_LAYER_REAL_MASK_RECT_OFFSET = 20;
// Blend mode signature and key, opacity, clipping, flags, filler, extra data length.
inline constexpr uint32_t PSD_LAYER_BLEND_DATA_SIZE = 16;
// Mask data header the layer loader reads: length, rectangle, default colour, flags, one word.
inline constexpr uint32_t PSD_LAYER_MASK_HEADER_SIZE = 24;

// Layer channel ids with a meaning of their own.
inline constexpr int16_t PSD_CHANNEL_TRANSPARENCY = -1;
inline constexpr int16_t PSD_CHANNEL_LAYER_MASK = -2;
inline constexpr int16_t PSD_CHANNEL_REAL_MASK = -3;

// Compression of image data and layer channel data.
inline constexpr uint16_t PSD_COMPRESSION_RAW = 0;
inline constexpr uint16_t PSD_COMPRESSION_RUN_LENGTH = 1;
