// The 30-byte block at the start of a PSD file: the header and the colour mode
// data length, converted from big-endian.
#pragma once

#include <cstdint>

struct PsdHeader {
    uint16_t version;
    int16_t storedChannels;        // channel count as stored (the run-length table counts these)
    int16_t channels;              // limited to 4, or 5 for CMYK; further channels are ignored
    uint32_t height;
    uint32_t width;
    int16_t depth;                 // bits per channel sample
    int16_t colorMode;
    uint32_t colorModeDataLength;
};

// True when the block begins with "8BPS".
bool psdHasFileSignature(const uint8_t *block);

// Converts every field of the block; signature and reserved bytes are not kept.
void psdDecodeHeader(const uint8_t *block, PsdHeader *header);
