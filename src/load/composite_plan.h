// What the composite loader tells the composite decoder, and where the decoder
// hands each finished row.
#pragma once

#include <cstdint>

// The image data section and the destination the rows are laid out for. File
// values come from the header and the compression word, the rest from the
// host's bitmap.
struct CompositePlan {
    uint32_t imageDataOffset;  // first byte after the image data's compression word
    bool compressed;           // run-length coded rows (any non-zero compression word)
    uint32_t fileWidth;        // pixels per row in the file
    uint32_t fileHeight;       // rows per channel in the file
    int16_t depth;             // bits per channel sample
    int16_t storedChannels;    // channel count as stored: the run-length table counts these
    int16_t channels;          // kept channels: at most 5 for CMYK, 4 otherwise
    int16_t colorMode;         // CMYK (4) is the one mode the decoder converts
    int32_t bitsPerPixel;      // destination depth: 1, 4, 8, 16, 24 or 32
    int32_t outputWidth;       // destination pixels per row
    int32_t outputRows;        // rows to deliver
    int32_t bytesPerLine;      // destination bytes per row
};

// Receives row rowIndex (0, 1, ... in order) in a buffer the decoder reuses:
// the sink must not keep the pointer. FLT_SUCCESS lets decoding go on; any
// other value ends it and becomes the decoder's result.
struct CompositeRowSink {
    int32_t (*deliver)(void *context, const uint8_t *row, int32_t rowIndex);
    void *context;
};
