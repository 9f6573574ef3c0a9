// What one save will write, decided once after the host's conversion has
// begun, and the checks that keep a request from producing a corrupt file.
#pragma once

#include <cstdint>

#include "filter/host_palette.h"
#include "psdfilter.h"

// A version-1 document holds at most 30000 pixels a side; other readers refuse
// larger files. It also keeps every packed row within its 16-bit byte count.
inline constexpr int32_t SAVE_MAX_DIMENSION = 30000;

// The palette block BeginConversion hands out: host palette entries, the first
// one 8 bytes into the block.
inline constexpr uint32_t PALETTE_BLOCK_FIRST_ENTRY = 8;

// What BeginConversion hands out; the host owns all three until EndConversion.
struct ConversionHandout {
    HostBitmap *converted;  // the image at the saved depth
    uint8_t *rowBuffer;     // one converted row, bytesPerLine bytes
    uint8_t *palette;       // entries blue, green, red, 0 from byte 8
};

struct SavePlan {
    int32_t planes;            // colour planes written: 1, or 3 at 24 bits per pixel
    int32_t width;             // of the converted bitmap (equal to the main bitmap's)
    int32_t height;
    uint32_t bytesPerLine;     // of the row buffer
    uint32_t planeRowBytes;    // bytes packed per plane row
    uint32_t packedBufferSize; // the packed-row buffer: twice a plane row
    int16_t depth;             // bits per channel sample in the header
    int16_t colorMode;         // PSD_MODE_BITMAP, _GRAYSCALE, _INDEXED or _RGB
    bool invertRows;           // 1 bit with palette entry 0 not white: the file stores 1 for black
    bool bottomRowFirst;       // main bitmap orientation 2: rows asked from the last up
    int32_t xResolution;       // dots per inch; the low 16 bits are written
    int32_t yResolution;
};

// Checks made before any callback: a null request or a missing bitmap or
// callback is FLT_INVALID_PARAMETER; a depth other than 1, 8 or 24 is
// FLT_UNSUPPORTED_BITS_PER_PIXEL (checked right after the null request).
int32_t checkSaveRequest(const SaveRequest *request);

// Fills plan from the request and what BeginConversion handed out. Refuses
// with FLT_INVALID_PARAMETER a handout the driver could not write soundly: a
// null converted bitmap or row buffer, a null palette where one is read,
// dimensions that are negative, above SAVE_MAX_DIMENSION or differ from the
// main bitmap's, or a row buffer shorter than one converted row.
int32_t planSave(const SaveRequest &request, const ConversionHandout &handout, SavePlan *plan);
