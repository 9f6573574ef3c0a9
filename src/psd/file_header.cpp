/*
 * Tests a header block for its signature and converts its fields from bytes already in memory,
 * with no file access. The two steps are independent: decoding does not look at the signature, so
 * the caller has to test it. Values are kept as stored, apart from the extra, capped channel
 * count.
 */
#include "psd/file_header.h"

#include <cstring>

#include "psd/big_endian.h"
#include "psd/psd_layout.h"

namespace {

// Caps the upper end alone: 7 stored channels become 5 for CMYK and 4 for other modes, while 3
// stays 3.
int16_t limitChannels(int16_t channels, int16_t colorMode) {
    int16_t limit = colorMode == PSD_MODE_CMYK ? PSD_MAX_CHANNELS_CMYK : PSD_MAX_CHANNELS;
    return channels > limit ? limit : channels;
}

}  // namespace

bool psdHasFileSignature(const uint8_t *block) {
    return std::memcmp(block + PSD_HEADER_SIGNATURE, PSD_FILE_SIGNATURE, sizeof PSD_FILE_SIGNATURE) == 0;
}

void psdDecodeHeader(const uint8_t *block, PsdHeader *header) {
    header->version = psdGet16(block + PSD_HEADER_VERSION);
    header->storedChannels = psdGetS16(block + PSD_HEADER_CHANNELS);
    header->height = psdGet32(block + PSD_HEADER_HEIGHT);
    header->width = psdGet32(block + PSD_HEADER_WIDTH);
    header->depth = psdGetS16(block + PSD_HEADER_DEPTH);
    header->colorMode = psdGetS16(block + PSD_HEADER_MODE);
    header->colorModeDataLength = psdGet32(block + PSD_HEADER_COLOR_MODE_LENGTH);
    header->channels = limitChannels(header->storedChannels, header->colorMode);
}
