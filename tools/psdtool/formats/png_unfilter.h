// Undoing PNG row filters in place, as a decoder reads the rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psdtool {

// Rebuilds the samples of `row` (filter type byte first, then `bytes` bytes of
// residuals, `pixelBytes` bytes a pixel, 1 to 8) from the rebuilt row above
// (`above`, all zero for the first row). False for an unknown filter type.
bool unfilterRow(uint8_t *row, const uint8_t *above, size_t bytes, size_t pixelBytes);

}  // namespace psdtool
