// The sizes and placements one composite decode works with, worked out once
// from its plan, in 64-bit arithmetic, before anything is allocated.
#pragma once

#include <cstdint>

#include "load/composite_plan.h"

inline constexpr uint32_t COMPOSITE_MAX_CHANNELS = 5;

struct CompositeGeometry {
    uint32_t channelRowBytes;   // bytes of one row of one channel in the file
    uint32_t bytesPerPixel;     // interleave stride in the row buffer
    uint32_t keptChannels;      // channels with start positions (run-length): at most 5
    uint32_t placedChannels;    // channels 0 .. placedChannels - 1 are read
    bool twoByteRule;           // 16-bit destination: channel 0's row copied as it stands
    // Rows of three or four placed channels, one per byte of a pixel, are
    // unpacked or read side by side first and then interleaved whole.
    bool planar;
    uint32_t planarPixels;      // pixels every placed channel fills: interleaved at once
    uint32_t codedBytes;        // run-length: the coded-row buffer, twice a channel row (at most 65535)
    // The first buffer: the coded-row buffer (run-length), then the channel rows
    // (one, or one per placed channel when planar).
    uint32_t inputBufferSize;
    uint32_t rowBufferSize;     // the row handed to the sink
    // Bytes of each placed channel's row that land inside the row buffer: a
    // destination narrower than the file keeps the left part of each row.
    uint32_t placedBytes[COMPOSITE_MAX_CHANNELS];
    bool cmyk;                  // rows are converted from CMYK
    bool fifthChannel;          // CMYK pixels carry a fifth channel
    uint32_t cmykPixels;        // pixels converted per row: those wholly inside the row buffer
};

// Fills geometry from plan, or returns why the plan cannot be decoded:
// FLT_UNSUPPORTED_BITS_PER_PIXEL (not 1 to 32), FLT_INVALID_PARAMETER (a
// destination of negative size), FLT_INVALID_FORMAT (a negative depth, no
// channels, rows of no bytes) or FLT_NO_MEMORY (a buffer larger than any
// allocation can be).
int32_t planCompositeGeometry(const CompositePlan &plan, CompositeGeometry *geometry);
