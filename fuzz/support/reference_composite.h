// An independent, slow and simple decoder of a PSD file's composite image, by
// the rules the filter follows, for comparing what fltLoad delivers. It works
// on the whole file in memory and says where its answer stops being the only
// possible one (the rules leave some damaged rows to the implementation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace psdfuzz {

struct ReferenceRow {
    std::vector<uint8_t> bytes;  // the row buffer, as far as the rules fix it
    std::vector<bool> fixed;     // which of those bytes the rules fix
};

struct ReferenceComposite {
    bool comparable = false;  // false: the file or request is outside what this decoder judges
    int32_t status = 0;       // the load's status when every row is fixed (ambiguousAt < 0)
    std::vector<ReferenceRow> rows;  // the rows the load delivers, in order
    int32_t ambiguousAt = -1;        // first row whose content or outcome the rules leave open
    // The palette a load sets (entries blue, green, red, 0) and the colour count.
    int32_t colorCount = 0;
    std::vector<uint8_t> palette;
    bool grayPalette = false;
};

// The composite as a load with a destination of width x height at
// bitsPerPixel and bytesPerLine would deliver it.
ReferenceComposite referenceComposite(const uint8_t *file, size_t size, int32_t width, int32_t height,
                                      int32_t bitsPerPixel, int32_t bytesPerLine);

// The steps every load takes first: the walk to the image data (false when
// the probe would have failed there) and the palette of the request's bitmap.
// A step that fails leaves its status in ref.status (comparable then); else
// ref.status stays 0 and imageData, compressed describe the image data.
bool referenceCommonSteps(const uint8_t *file, size_t size, int32_t bitsPerPixel, ReferenceComposite &ref,
                          uint64_t *imageData, bool *compressed);

}  // namespace psdfuzz
