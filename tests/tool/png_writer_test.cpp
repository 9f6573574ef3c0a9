// psdtool's PNG writer: every kind it writes read back by libpng as the very
// rows it was given, at every level, with widths and heights around the
// filters' pixel steps and the bands' edges; one thread and several give the
// same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/file_stream.h"
#include "formats/png_io.h"
#include "report/tool_error.h"
#include "png_test_io.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

using psdtool::PngLevel;
using psdtool::RowKind;

struct Case {
    const char *name;
    RowKind kind;
    int32_t width, height;
    int colours = 0;                   // palette entries
    std::vector<uint8_t> paletteAlpha;  // tRNS as given
    int32_t dpi = 0;
};

// The bits past a 1-bit row's last pixel: zero in the file, but libpng
// leaves its own buffer's bits there.
void clearPadding(const Case &c, std::vector<uint8_t> &row) {
    if (c.kind == RowKind::Bilevel && c.width % 8 != 0) row.back() &= static_cast<uint8_t>(0xff00 >> (c.width % 8));
}

// Rows that exercise every filter and the packing: noise, runs, ramps, and
// copies of earlier rows (matches that reach into the bands before).
std::vector<std::vector<uint8_t>> rowsFor(const Case &c, size_t rowBytes) {
    std::mt19937 random(static_cast<uint32_t>(c.width * 31 + c.height));
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(c.height), std::vector<uint8_t>(rowBytes));
    for (size_t y = 0; y < rows.size(); ++y) {
        std::vector<uint8_t> &row = rows[y];
        const unsigned look = random() % 4;
        for (size_t i = 0; i < rowBytes; ++i) {
            uint8_t v = static_cast<uint8_t>(random());
            if (look == 1) v = static_cast<uint8_t>(i / 7 + y);
            if (look == 2) v = static_cast<uint8_t>(y * 3);
            if (look == 3 && y >= 3) v = rows[y - 3][i];
            row[i] = c.colours > 0 ? static_cast<uint8_t>(v % c.colours) : v;
        }
        clearPadding(c, row);
    }
    return rows;
}

psdtool::RowFormat formatFor(const Case &c) {
    psdtool::RowFormat format;
    format.kind = c.kind;
    format.width = c.width;
    format.height = c.height;
    for (int i = 0; i < c.colours; ++i)
        format.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
    format.paletteAlpha = c.paletteAlpha;
    format.xDpi = format.yDpi = c.dpi;
    return format;
}

std::string writePngFile(const std::string &path, const psdtool::RowFormat &format,
                         const std::vector<std::vector<uint8_t>> &rows, psdtool::PngSettings settings) {
    {
        psdtool::FileStream out(path, psdtool::FileStream::Mode::Write, path);
        psdtool::PngRowWriter writer(out, settings);
        writer.begin(format);
        for (const auto &row : rows) writer.writeRow(row.data());
        writer.finish();
        out.close();
    }
    return readFile(path);
}

const char *kindName(RowKind kind) {
    switch (kind) {
    case RowKind::Bilevel: return "1";
    case RowKind::Gray8: return "L";
    case RowKind::Gray16: return "I;16";
    case RowKind::GrayAlpha: return "LA";
    case RowKind::Palette: return "P";
    case RowKind::Rgb: return "RGB";
    case RowKind::Rgba: return "RGBA";
    }
    return "?";
}

TEST(PngWriter, EveryKindReadsBackAsTheRowsGiven) {
    // A band holds 256 KiB of rows: RGB rows of 3000 bytes make bands of 87
    // rows, grey rows of one byte bands of 262144, RGBA rows of 280000 bytes
    // bands of one row (whose dictionary then spans earlier bands).
    const std::vector<Case> cases = {
        {"bilevel 1 px", RowKind::Bilevel, 1, 3, 0, {}, 0},
        {"bilevel 9 px", RowKind::Bilevel, 9, 17, 0, {}, 300},
        {"bilevel wide", RowKind::Bilevel, 30000, 80, 0, {}, 0},
        {"grey 1 px", RowKind::Gray8, 1, 5, 0, {}, 0},
        {"grey 2 px", RowKind::Gray8, 2, 2, 0, {}, 0},
        {"grey 1 px, two bands", RowKind::Gray8, 1, 262144 + 20000, 0, {}, 0},
        {"grey16 3 px", RowKind::Gray16, 3, 4, 0, {}, 0},
        {"grey16 wide", RowKind::Gray16, 30000, 9, 0, {}, 72},
        {"grey+alpha", RowKind::GrayAlpha, 5, 7, 0, {}, 0},
        {"palette", RowKind::Palette, 13, 11, 5, {}, 0},
        {"palette 256 with tRNS", RowKind::Palette, 700, 400, 256, {0, 128, 255, 7}, 0},
        {"palette, opaque tRNS left out", RowKind::Palette, 4, 4, 3, {255, 255, 255}, 0},
        {"rgb 1 px", RowKind::Rgb, 1, 1, 0, {}, 0},
        {"rgb 4 px", RowKind::Rgb, 4, 3, 0, {}, 96},
        {"rgb at a band edge", RowKind::Rgb, 1000, 87, 0, {}, 0},
        {"rgb past band edges", RowKind::Rgb, 1000, 175, 0, {}, 0},
        {"rgba 3 px", RowKind::Rgba, 3, 2, 0, {}, 0},
        {"rgba rows longer than a band", RowKind::Rgba, 70000, 5, 0, {}, 0},
    };
    for (const Case &c : cases) {
        const psdtool::RowFormat format = formatFor(c);
        const auto rows = rowsFor(c, format.rowBytes());
        for (const PngLevel level : {PngLevel::Fast, PngLevel::Default, PngLevel::Small}) {
            const std::string label = std::string(c.name) + ", level " + std::to_string(static_cast<int>(level));
            TempDir dir;
            const std::string one = writePngFile(dir.path("one.png"), format, rows, {level, 1});
            const std::string several = writePngFile(dir.path("several.png"), format, rows, {level, 4});
            EXPECT_TRUE(one == several) << label << ": one thread and four differ";

            PngPixels png = readPng(dir.path("one.png"));
            for (auto &row : png.storedRows) clearPadding(c, row);
            ASSERT_EQ(png.kind, kindName(c.kind)) << label;
            ASSERT_EQ(png.width, c.width) << label;
            ASSERT_EQ(png.height, c.height) << label;
            EXPECT_TRUE(png.storedRows == rows) << label << ": rows differ";
            for (int i = 0; i < c.colours; ++i)
                EXPECT_EQ(png.palette[3 * i + 2], static_cast<uint8_t>(i * 7)) << label << " entry " << i;
            const std::vector<uint8_t> alpha =
                c.paletteAlpha == std::vector<uint8_t>{255, 255, 255} ? std::vector<uint8_t>{} : c.paletteAlpha;
            EXPECT_EQ(png.paletteAlpha, alpha) << label;
            EXPECT_EQ(png.hasPhys, c.dpi > 0) << label;
            if (c.dpi > 0) {
                EXPECT_EQ(png.xPerMetre, static_cast<uint32_t>(c.dpi / 0.0254 + 0.5)) << label;
            }
        }
    }
}

// A tiled pattern is all long matches and no runs: the default level finds
// them (the small one too), where runs alone leave it several times larger.
TEST(PngWriter, RepeatedPatternsArePackedWithMatches) {
    psdtool::RowFormat format;
    format.kind = RowKind::Rgb;
    format.width = 1000;
    format.height = 300;
    std::mt19937 random(9);
    std::vector<uint8_t> tile(70 * 3 * 23);
    for (uint8_t &byte : tile) byte = static_cast<uint8_t>(random());
    std::vector<std::vector<uint8_t>> rows(300, std::vector<uint8_t>(format.rowBytes()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t i = 0; i < rows[y].size(); ++i) rows[y][i] = tile[(y % 23) * 210 + i % 210];
    TempDir dir;
    size_t sizes[3] = {};
    for (const PngLevel level : {PngLevel::Fast, PngLevel::Default, PngLevel::Small}) {
        const std::string one = writePngFile(dir.path("one.png"), format, rows, {level, 1});
        const std::string several = writePngFile(dir.path("several.png"), format, rows, {level, 3});
        EXPECT_TRUE(one == several) << static_cast<int>(level);
        EXPECT_TRUE(readPng(dir.path("one.png")).storedRows == rows) << static_cast<int>(level);
        sizes[static_cast<int>(level)] = one.size();
    }
    EXPECT_LT(sizes[1] * 4, sizes[0]);
    EXPECT_LE(sizes[2], sizes[1]);
}

TEST(PngWriter, RowsMissingOrInExcessAreRefused) {
    TempDir dir;
    psdtool::FileStream out(dir.path("x.png"), psdtool::FileStream::Mode::Write, "x.png");
    psdtool::PngRowWriter writer(out, {PngLevel::Default, 2});
    psdtool::RowFormat format;
    format.width = 3;
    format.height = 2;
    writer.begin(format);
    const std::vector<uint8_t> row(9, 1);
    writer.writeRow(row.data());
    EXPECT_THROW(writer.finish(), psdtool::ToolError);
    writer.writeRow(row.data());
    EXPECT_THROW(writer.writeRow(row.data()), psdtool::ToolError);
}

}  // namespace
}  // namespace tooltest
