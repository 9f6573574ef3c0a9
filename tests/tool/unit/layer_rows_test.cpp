// A loaded layer's rows and transparency plane, without a file: the output
// kind for each delivered depth, and alpha from the plane or 255 without one.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures.h"
#include "host/host_kernel.h"
#include "host/host_raii.hpp"
#include "rows/layer_rows.h"
#include "support/host_checks.h"
#include "report/tool_error.h"

namespace tooltest {
namespace {

using psdtool::RowKind;

TEST(LayerRows, EveryDepthGetsItsKindAndAlpha) {
    struct Case {
        int32_t bitsPerPixel;
        bool plane;
        RowKind kind;
        size_t colours;  // colour samples per output pixel
    };
    const int32_t height = 2;
    // 3 pixels go one by one; 37 also take the processor's wide path and its tail.
    for (const int32_t width : {3, 37}) {
        for (const Case &c : {Case{8, true, RowKind::GrayAlpha, 1}, Case{8, false, RowKind::GrayAlpha, 1},
                              Case{16, true, RowKind::GrayAlpha, 1}, Case{24, true, RowKind::Rgba, 3},
                              Case{24, false, RowKind::Rgba, 3}, Case{32, true, RowKind::Rgba, 3},
                              Case{32, false, RowKind::Rgba, 3}}) {
            SCOPED_TRACE(testing::Message() << width << " wide, " << c.bitsPerPixel
                                            << (c.plane ? " with" : " without") << " a plane");
            psdtest::LedgerGuard ledger;
            host::OwnedBitmap plane;
            if (c.plane) fillPlane(*plane.get(), width, height);
            psdtool::RowFormat format;
            format.width = width;
            format.height = height;
            psdtool::LayerRows rows(format, c.bitsPerPixel, *plane.get(), "layer.psd");
            EXPECT_EQ(rows.format().kind, c.kind);
            const size_t in = static_cast<size_t>(c.bitsPerPixel / 8), out = c.colours + 1;
            for (int32_t y = 0; y < height; ++y) {
                std::vector<uint8_t> row(width * in + 4, 0xEE);  // padding past the row is never read as pixels
                for (size_t i = 0; i < width * in; ++i) row[i] = static_cast<uint8_t>(y * 50 + i);
                const uint8_t *got = rows.convert(row.data(), y);
                for (int32_t x = 0; x < width; ++x) {
                    for (size_t k = 0; k < c.colours; ++k)
                        EXPECT_EQ(got[x * out + k], static_cast<uint8_t>(y * 50 + x * in + k)) << x;
                    EXPECT_EQ(got[x * out + c.colours], c.plane ? 100 + 10 * y + x : 255) << x;
                }
            }
        }
    }
}

TEST(LayerRows, RefusesWhatItCannotCarry) {
    psdtest::LedgerGuard ledger;
    psdtool::RowFormat format;
    format.width = 3;
    format.height = 2;
    host::OwnedBitmap none;
    for (int32_t depth : {1, 4, 48})
        EXPECT_THROW(psdtool::LayerRows(format, depth, *none.get(), "layer.psd"), psdtool::ToolError) << depth;

    host::OwnedBitmap narrow;
    fillPlane(*narrow.get(), 2, 2);
    psdtool::LayerRows rows(format, 24, *narrow.get(), "layer.psd");
    const std::vector<uint8_t> row(9, 1);
    EXPECT_THROW(rows.convert(row.data(), 0), psdtool::ToolError);
}

}  // namespace
}  // namespace tooltest
