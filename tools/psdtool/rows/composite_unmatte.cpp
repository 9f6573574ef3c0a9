/*
 * A sink wraps another one that it owns: begin() derives the layout and announces the resulting
 * format, then writeRow() rebuilds rows with alpha in one reused buffer. So begin() must precede
 * the first row. The arithmetic for a single sample stands apart and also takes ranges beyond 8
 * bits.
 */
#include "rows/composite_unmatte.h"

#include <algorithm>
#include <vector>


namespace psdtool {

uint16_t removeWhiteMatte(uint32_t c, uint32_t a, uint32_t max) {
    if (a == 0) return static_cast<uint16_t>(c);
    // Signed 64-bit keeps a sum below max negative instead of wrapping, so it ends as 0. With c =
    // 200, a = 128, max = 255: 73 * 255 = 18615, plus 64, over 128 gives 145.
    const int64_t numerator = (static_cast<int64_t>(c) + a - max) * max;
    if (numerator <= 0) return 0;
    return static_cast<uint16_t>(std::min<int64_t>((numerator + a / 2) / a, max));
}

namespace {

class CompositeAlphaSink : public RowSink {
public:
    CompositeAlphaSink(std::unique_ptr<RowSink> sink, bool transparency)
        : sink_(std::move(sink)), transparency_(transparency) {}

    void begin(const RowFormat &format) override {
        width_ = static_cast<size_t>(format.width);
        colours_ = format.kind == RowKind::Rgba ? 3 : format.kind == RowKind::GrayAlpha ? 1 : 0;
        RowFormat passed = format;
        // The inner sink must be told the narrower kind, since its rows then lack the alpha byte.
        if (colours_ != 0 && !transparency_) passed.kind = colours_ == 3 ? RowKind::Rgb : RowKind::Gray8;
        line_.resize(passed.rowBytes());
        sink_->begin(passed);
    }

    void writeRow(const uint8_t *row) override {
        if (colours_ == 0) return sink_->writeRow(row);
        const size_t stride = colours_ + 1;
        uint8_t *out = line_.data();
        for (size_t x = 0; x < width_; ++x) {
            const uint8_t *pixel = row + x * stride;
            const uint8_t alpha = pixel[colours_];
            for (size_t c = 0; c < colours_; ++c)
                *out++ = transparency_ ? static_cast<uint8_t>(removeWhiteMatte(pixel[c], alpha, 255)) : pixel[c];
            if (transparency_) *out++ = alpha;
        }
        sink_->writeRow(line_.data());
    }

    void finish() override { sink_->finish(); }

private:
    std::unique_ptr<RowSink> sink_;
    bool transparency_;
    size_t width_ = 0;
    size_t colours_ = 0;  // colour samples before the alpha; 0: rows without alpha pass unchanged
    std::vector<uint8_t> line_;
};

}  // namespace

std::unique_ptr<RowSink> compositeAlpha(std::unique_ptr<RowSink> sink, bool transparency) {
    return std::make_unique<CompositeAlphaSink>(std::move(sink), transparency);
}

}  // namespace psdtool
