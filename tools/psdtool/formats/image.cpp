/*
 * Computes the bytes of a row from its kind and width, with a negative width counting as 0.
 */
#include "formats/image.h"

namespace psdtool {

uint64_t rowBytesOf(RowKind kind, int32_t width) {
    const uint64_t w = width > 0 ? static_cast<uint64_t>(width) : 0;
    switch (kind) {
    // Rounds up to whole bytes: 10 pixels take 2.
    case RowKind::Bilevel: return (w + 7) / 8;
    case RowKind::Gray8:
    case RowKind::Palette: return w;
    case RowKind::Gray16:
    case RowKind::GrayAlpha: return 2 * w;
    case RowKind::Rgb: return 3 * w;
    case RowKind::Rgba: return 4 * w;
    }
    return 0;
}

size_t RowFormat::rowBytes() const { return static_cast<size_t>(rowBytesOf(kind, width)); }

}  // namespace psdtool
