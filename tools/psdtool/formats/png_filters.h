// PNG row filters for the encoder: each row is turned into its filter type
// byte followed by the residuals that the deflate stream then packs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psdtool {

enum class PngFilterChoice {
    None,      // residuals are the samples (1-bit and palette rows)
    Sub,       // every row Sub: the cheapest filter that helps photographs
    Adaptive,  // per row, the filter whose residuals have the least absolute sum
};

// Filters `row` (`bytes` long, `pixelBytes` bytes a pixel, at least 1) given
// the row above (`above`: the same length, all zero for the first row) into
// `out`, bytes + 1 long, filter type first. `scratch` holds 4 * (bytes + 1)
// bytes for the adaptive choice. The result depends on the two rows only, so
// that any thread filtering a row gets the same bytes.
void filterRow(PngFilterChoice choice, size_t pixelBytes, const uint8_t *row, const uint8_t *above, size_t bytes,
               uint8_t *out, uint8_t *scratch);

}  // namespace psdtool
