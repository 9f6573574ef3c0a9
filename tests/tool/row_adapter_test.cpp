// The host side of a load, without a file: how delivered rows and a layer's
// transparency plane become the rows an encoder receives.
#include <gtest/gtest.h>

#include <cstring>

#include "files/file_stream.h"
#include "fixtures.h"
#include "host/host_kernel.h"
#include "host/host_raii.hpp"
#include "formats/netpbm_io.h"
#include "rows/row_adapter.h"
#include "support/host_checks.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

using psdtool::RowKind;

// Keeps what the adapter hands to an encoder. Each row is copied because only a pointer is passed,
// and its length comes from the format, so begin must run before the first writeRow.
class RecordingSink : public psdtool::RowSink {
public:
    void begin(const psdtool::RowFormat &format) override { format_ = format; }
    void writeRow(const uint8_t *row) override { rows_.emplace_back(row, row + format_.rowBytes()); }
    void finish() override {}
    psdtool::RowFormat format_;
    std::vector<std::vector<uint8_t>> rows_;
};

// A delivered-row description as fltLoad leaves it: no storage, a palette only for 8 bits.
void describe(HostBitmap &bitmap, int32_t width, int32_t height, int32_t bitsPerPixel) {
    std::memset(&bitmap, 0, sizeof bitmap);
    // A failed ASSERT returns from this helper alone, not from the test that called it.
    ASSERT_EQ(hostBitmapInit(&bitmap, width, height, bitsPerPixel), HOST_OK);
    if (bitsPerPixel == 8) {
        bitmap.colorCount = 256;
        hostBitmapGrayPalette(&bitmap);
    }
}

TEST(LoadRowAdapter, TransparencyBecomesAlpha) {
    struct Case {
        int32_t bitsPerPixel;
        int32_t planeWidth;  // the transparency plane's width; 0: no plane
        RowKind kind;
        size_t colours;      // colour samples kept per pixel
    };
    const int32_t width = 3, height = 2;
    // With a plane, a 32-bit row keeps three colours and takes its alpha from the plane; without
    // one, its own fourth byte is kept. A plane 4 wide beside rows 3 wide does not fit and is
    // ignored, so that case stays Rgb.
    for (const Case &c : {Case{24, 3, RowKind::Rgba, 3}, Case{32, 3, RowKind::Rgba, 3}, Case{8, 3, RowKind::GrayAlpha, 1},
                          Case{24, 0, RowKind::Rgb, 3}, Case{24, 4, RowKind::Rgb, 3}, Case{32, 0, RowKind::Rgba, 4}}) {
        // Declared before the bitmaps, so it is destroyed after they have released what they own.
        psdtest::LedgerGuard ledger;
        host::OwnedBitmap delivered, plane;
        describe(*delivered.get(), width, height, c.bitsPerPixel);
        if (c.planeWidth != 0) fillPlane(*plane.get(), c.planeWidth, height);
        RecordingSink sink;
        psdtool::RowFormat format;
        format.width = width;
        format.height = height;
        psdtool::LoadRowAdapter adapter(sink, format, "layer.psd", plane.get());
        const size_t bytesPerPixel = static_cast<size_t>(c.bitsPerPixel / 8);
        for (int32_t y = 0; y < height; ++y) {
            std::vector<uint8_t> row(static_cast<size_t>(delivered->bytesPerLine));
            // Each byte tells its row and offset: at 24 bits row 1 holds 50 to 58. Bytes of the
            // line beyond the pixels stay zero.
            for (size_t i = 0; i < width * bytesPerPixel; ++i) row[i] = static_cast<uint8_t>(y * 50 + i);
            ASSERT_TRUE(adapter.takeRow(*delivered.get(), row.data(), y)) << adapter.error();
        }
        EXPECT_EQ(sink.format_.kind, c.kind) << c.bitsPerPixel << " " << c.planeWidth;
        ASSERT_EQ(sink.rows_.size(), 2u);
        const bool alpha = c.kind == RowKind::Rgba || c.kind == RowKind::GrayAlpha;
        // Samples per output pixel: 3 + 1 = 4 with 24 bits and a plane, 1 + 1 = 2 for grey with
        // alpha. When four colours are kept the alpha is already among them, so nothing is added.
        const size_t outPixel = c.colours + (alpha && c.colours != 4 ? 1 : 0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // The source steps by bytesPerPixel and the output by outPixel, which differ for
                // grey with alpha (1 and 2). At 24 bits, y 1, x 2, k 1 expects 50 + 6 + 1 = 57, so
                // samples keep their delivered order.
                for (size_t k = 0; k < c.colours; ++k)
                    EXPECT_EQ(sink.rows_[y][x * outPixel + k], y * 50 + x * bytesPerPixel + k);
                // Alpha is checked only where the plane fits; for x 2 in row 1 it is 100 + 10 + 2
                // = 112.
                if (alpha && c.planeWidth == width) {
                    EXPECT_EQ(sink.rows_[y][x * outPixel + c.colours], 100 + 10 * y + x);
                }
            }
    }
}

// A description whose bytes per line hold less than its width needs is
// refused at the first row: the encoders never read past a delivered row.
TEST(LoadRowAdapter, RowsShorterThanTheirWidthAreRefused) {
    for (int32_t bitsPerPixel : {1, 8, 16, 24, 32}) {
        host::OwnedBitmap delivered;
        describe(*delivered.get(), 64, 1, bitsPerPixel);
        // At 24 bits, 64 pixels need 192 bytes, and half of such a line is 96. The buffer below is
        // sized after the halving, so it really is as short as the description says.
        delivered->bytesPerLine /= 2;
        std::vector<uint8_t> row(static_cast<size_t>(delivered->bytesPerLine), 0);
        RecordingSink sink;
        psdtool::RowFormat format;
        format.width = 64;
        format.height = 1;
        psdtool::LoadRowAdapter adapter(sink, format, "short.psd");
        EXPECT_FALSE(adapter.takeRow(*delivered.get(), row.data(), 0)) << bitsPerPixel;
        EXPECT_NE(adapter.error().find("too short"), std::string::npos) << adapter.error();
        // The refusal must come before anything is passed on, so the sink holds no row.
        EXPECT_TRUE(sink.rows_.empty()) << bitsPerPixel;
    }
}

TEST(LoadRowAdapter, GreyWithAlphaIsAGrayscaleAlphaPam) {
    TempDir dir;
    {
        psdtool::FileStream out(dir.path("a.pam"), psdtool::FileStream::Mode::Write, "a.pam");
        psdtool::NetpbmRowWriter writer(out, psdtool::NetpbmFlavour::Pam);
        psdtool::RowFormat format;
        format.width = 2;
        format.height = 1;
        format.kind = RowKind::GrayAlpha;
        writer.begin(format);
        // Two pixels, each grey then alpha: (1, 2) and (3, 4). Width 2 times depth 2 gives the
        // four bytes after the header. None is zero, so the expected text can be built from a
        // plain literal, which would end at a zero byte.
        const uint8_t row[] = {1, 2, 3, 4};
        writer.writeRow(row);
        writer.finish();
        out.close();
    }
    EXPECT_EQ(readFile(dir.path("a.pam")),
              std::string("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n") +
                  "\x01\x02\x03\x04");
}

}  // namespace
}  // namespace tooltest
