// Rows of RGB with a separate alpha plane, to and from RGBA rows. Both use
// byte shuffles where the processor has them; the buffers never overlap.
#pragma once

#include <cstdint>

namespace psdtool {

// `width` RGB pixels and their alphas into RGBA.
void joinAlpha(const uint8_t *rgb, const uint8_t *alpha, uint8_t *rgba, int32_t width);

// `width` RGBA pixels into RGB and alpha.
void splitAlpha(const uint8_t *rgba, uint8_t *rgb, uint8_t *alpha, int32_t width);

}  // namespace psdtool
