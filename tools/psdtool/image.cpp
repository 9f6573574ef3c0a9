/*
 * Works out the bytes in one row of a row stream; bilevel rows round up to whole bytes, so 10
 * pixels take 2.
 */
#include "image.h"

namespace psdtool {

size_t RowFormat::rowBytes() const {
    const size_t w = static_cast<size_t>(width);
    switch (kind) {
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

}  // namespace psdtool
