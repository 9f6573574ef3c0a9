// The host side of a load, without a file: how delivered rows become the rows
// an encoder receives.
#include <gtest/gtest.h>

#include <cstring>

#include "files/file_stream.h"
#include "fixtures.h"
#include "host/host_kernel.h"
#include "host/host_raii.hpp"
#include "formats/netpbm_io.h"
#include "report/tool_error.h"
#include "rows/row_adapter.h"
#include "temp_files.h"

namespace tooltest {
namespace {

using psdtool::RowKind;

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
    ASSERT_EQ(hostBitmapInit(&bitmap, width, height, bitsPerPixel), HOST_OK);
    if (bitsPerPixel == 8) {
        bitmap.colorCount = 256;
        hostBitmapGrayPalette(&bitmap);
    }
}

// A description whose bytes per line hold less than its width needs is
// refused at the first row: the encoders never read past a delivered row.
TEST(LoadRowAdapter, RowsShorterThanTheirWidthAreRefused) {
    for (int32_t bitsPerPixel : {1, 8, 16, 24, 32}) {
        host::OwnedBitmap delivered;
        describe(*delivered.get(), 64, 1, bitsPerPixel);
        delivered->bytesPerLine /= 2;
        std::vector<uint8_t> row(static_cast<size_t>(delivered->bytesPerLine), 0);
        RecordingSink sink;
        psdtool::RowFormat format;
        format.width = 64;
        format.height = 1;
        psdtool::LoadRowAdapter adapter(sink, format, "short.psd");
        try {
            adapter.takeRow(*delivered.get(), row.data());
            ADD_FAILURE() << bitsPerPixel << ": taken";
        } catch (const psdtool::ToolError &error) {
            EXPECT_NE(std::string(error.what()).find("too short"), std::string::npos) << error.what();
        }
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
