#include "rows/row_adapter.h"

#include <algorithm>
#include <utility>

#include "host/host_kernel.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

Colour paletteEntry(const HostBitmap &bitmap, int32_t i) {
    const uint8_t *entry = bitmap.palette + 4 * i;
    return {entry[2], entry[1], entry[0]};
}

}  // namespace

LoadRowAdapter::LoadRowAdapter(RowSink &sink, RowFormat format, std::string source)
    : sink_(sink), format_(std::move(format)), source_(std::move(source)) {}

uint64_t LoadRowAdapter::deliveredBytes() const {
    if (format_.kind != RowKind::Palette) return rowBytesOf(format_.kind, format_.width);
    const uint64_t width = static_cast<uint64_t>(std::max(format_.width, 0));
    return width == 0 ? 0 : (width - 1) * indexStride_ + (wideIndices_ ? 2 : 1);
}

void LoadRowAdapter::settle(const HostBitmap &bitmap) {
    const int32_t colours = std::clamp(bitmap.colorCount, 0, HOST_PALETTE_ENTRIES);
    auto usePalette = [&](size_t stride) {
        format_.kind = RowKind::Palette;
        indexStride_ = stride;
        format_.palette.clear();
        for (int32_t i = 0; i < colours; ++i) format_.palette.push_back(paletteEntry(bitmap, i));
    };
    switch (bitmap.bitsPerPixel) {
    case 1:
        // Bitmap mode stores 1 for black (palette white, black); the encoders take 1 for white.
        format_.kind = RowKind::Bilevel;
        invertBits_ = colours < 2 || luminance(paletteEntry(bitmap, 0)) >= luminance(paletteEntry(bitmap, 1));
        break;
    case 8:
        if (colours == 0 || hostBitmapIsGray(&bitmap) == 1) format_.kind = RowKind::Gray8;
        else usePalette(1);
        break;
    case 16:
        // An indexed file with one extra channel: the index row comes alone.
        // Bitmap mode (its two-entry palette) stored at 16 bits: one 16-bit
        // sample a pixel, read whole as the index.
        if (colours == 0) format_.kind = RowKind::Gray16;
        else usePalette(colours == 2 ? 2 : 1);
        wideIndices_ = colours == 2;
        break;
    case 24:
        if (colours == 0) format_.kind = RowKind::Rgb;
        else usePalette(3);
        break;
    case 32:
        if (colours == 0) format_.kind = RowKind::Rgba;
        else usePalette(4);
        break;
    default:
        throw fileError(source_, "rows of " + std::to_string(bitmap.bitsPerPixel) + " bits per pixel cannot be exported");
    }
    // Every byte the encoders read comes from the delivered row: a description
    // that promises more than the host's row holds is refused, not read past.
    if (deliveredBytes() > static_cast<uint64_t>(std::max(bitmap.bytesPerLine, 0)))
        throw fileError(source_, "rows of " + std::to_string(bitmap.bytesPerLine) + " bytes are too short for " +
                                     std::to_string(format_.width) + " pixels of " +
                                     std::to_string(bitmap.bitsPerPixel) + " bits");
    sink_.begin(format_);
    settled_ = true;
}

void LoadRowAdapter::takeRow(const HostBitmap &bitmap, const uint8_t *row) {
    if (!settled_) settle(bitmap);
    const uint8_t *samples = row;
    if (invertBits_) {
        line_.assign(row, row + format_.rowBytes());
        for (uint8_t &byte : line_) byte = static_cast<uint8_t>(~byte);
        samples = line_.data();
    } else if (format_.kind == RowKind::Palette && (indexStride_ != 1 || format_.palette.size() < 256)) {
        // An index past a short palette shows its last entry: in bitmap
        // mode stored at 8 or 16 bits, any index above 1 is black.
        const size_t last = std::max<size_t>(format_.palette.size(), 1) - 1;
        line_.resize(format_.rowBytes());
        for (size_t x = 0; x < line_.size(); ++x) {
            const uint8_t *at = row + x * indexStride_;
            const size_t index = wideIndices_ ? static_cast<size_t>(at[0] << 8 | at[1]) : at[0];
            line_[x] = static_cast<uint8_t>(std::min(index, last));
        }
        samples = line_.data();
    }
    sink_.writeRow(samples);
}

}  // namespace psdtool
