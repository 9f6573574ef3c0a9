// `create`: images in, PSD out, checked by exporting them back; resolution,
// dropped transparency, and an OUT.psd that is never left half-written.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "commands/create_command.h"
#include "host/host_ledger.h"
#include "png_test_io.h"
#include "support/host_checks.h"
#include "report/tool_error.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

// Pixels as an export gives them: grey levels, or red, green, blue.
struct Pixels {
    int width, height, channels;
    // Row by row from the top, with the channels of a pixel side by side.
    std::vector<uint16_t> samples;
};

// Makes a repeatable picture without a random source. For a 7-wide image, pixel 15 (row 2, column
// 1), channel 1 gets 105 + 3 + 2 = 110 before the modulo. The row number is added so that rows do
// not simply repeat. With 4 levels the channels of a pixel all follow from one value modulo 4, so
// at most four colours occur.
Pixels pattern(int width, int height, int channels, int levels) {
    Pixels p{width, height, channels, {}};
    for (int i = 0; i < width * height; ++i)
        for (int c = 0; c < channels; ++c) p.samples.push_back(static_cast<uint16_t>((i * 7 + c * 3 + i / width) % levels));
    return p;
}

// Writes the header as text and each sample as one byte, so samples must not exceed 255. The
// comment line after the magic makes every caller test that the reader skips header comments.
std::string netpbmBinary(const std::string &magic, const Pixels &p, bool maxval = true) {
    std::string out = magic + "\n# made by a test\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
    if (maxval) out += "255\n";
    for (uint16_t s : p.samples) out += static_cast<char>(s);
    return out;
}

std::string pbm(const Pixels &bits) {  // bits: 1 black
    std::string out = "P4\n" + std::to_string(bits.width) + " " + std::to_string(bits.height) + "\n";
    for (int y = 0; y < bits.height; ++y) {
        // Each row starts on a new byte: 13 pixels take two bytes, with the last three bits left
        // 0. The leftmost pixel is the highest bit, so x = 9 sets 0x40 in the second byte.
        std::string row((bits.width + 7) / 8, '\0');
        for (int x = 0; x < bits.width; ++x)
            if (bits.samples[y * bits.width + x]) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}

nlohmann::json infoOf(const std::string &psd) {
    const ToolRun run = runTool({"info", psd, "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return nlohmann::json::parse(run.out);
}

// Writes back.png into the caller's directory, which is why that name appears in the directory
// listings checked later.
PngPixels exportPng(const TempDir &dir, const std::string &psd) {
    const ToolRun run = runTool({"export", psd, dir.path("back.png")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return readPng(dir.path("back.png"));
}

struct RoundTrip {
    const char *name;
    std::string image;  // file contents
    std::vector<std::string> options;
    int bitsPerPixel;
    const char *kind;
    // Left empty when only the bit depth and the kind are to be checked.
    std::vector<uint16_t> expected;
};

// Netpbm bitmaps use 1 for black, while the exported levels use 0 for black, hence the inversion.
std::vector<uint16_t> bitsAsGrey(const Pixels &bits) {
    std::vector<uint16_t> grey;
    for (uint16_t b : bits.samples) grey.push_back(b ? 0 : 255);
    return grey;
}

// Stretches samples of a small maxval to 0..255. The factor has to be exact: for maxval 15 it is
// 255 / 15 = 17.
std::vector<uint16_t> scaled(const Pixels &p, int factor) {
    std::vector<uint16_t> out;
    for (uint16_t s : p.samples) out.push_back(static_cast<uint16_t>(s * factor));
    return out;
}

TEST(CreateCommand, RoundTripsGiveBackThePixels) {
    // Widths 13, 11 and 7 give rows that do not fill a multiple of four bytes, so padding has to
    // be skipped on the way out and back. The two pictures named EndToEnd have rows of 120 and 12
    // bytes, which need none.
    const Pixels bits = pattern(13, 7, 1, 2);
    const Pixels grey = pattern(11, 5, 1, 256);
    const Pixels colour = pattern(7, 5, 3, 256);
    const Pixels fewColours = pattern(9, 3, 3, 4);
    const Pixels colourEndToEnd = pattern(40, 5, 3, 256);
    const Pixels greyEndToEnd = pattern(12, 6, 1, 256);

    std::string plainPbm = "P1\n13 7\n";
    // The digits are written without spaces between them, which the plain bitmap format allows;
    // the plain colour format below needs its separators.
    for (uint16_t b : bits.samples) plainPbm += b ? "1" : "0";
    std::string plainPpm = "P3 7 5 15\n";
    for (uint16_t s : pattern(7, 5, 3, 16).samples) plainPpm += std::to_string(s) + " ";
    std::string pam = "P7\nWIDTH 7\nHEIGHT 5\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
    for (uint16_t s : colour.samples) pam += static_cast<char>(s);
    std::string greyFromColour = netpbmBinary("P6", colour);
    Pixels greyPixels = pattern(6, 4, 1, 256);
    std::string greyPpm = "P6\n6 4\n255\n";
    // Each grey level is written three times, as red, green and blue, so the file is a colour
    // image that contains nothing but grey.
    for (uint16_t s : greyPixels.samples) greyPpm += std::string(3, static_cast<char>(s));

    // 16-bit samples, high byte first: 0, 0x8080 and 0xFFFF. Since 0x8080 is 128 x 257, it comes
    // down to exactly 128.
    std::string wideGrey = "P5 3 1 65535\n";
    for (int v : {0x00, 0x00, 0x80, 0x80, 0xFF, 0xFF}) wideGrey += static_cast<char>(v);
    // Comments between the header fields and uneven line breaks are part of the test. The middle
    // sample is 500 of 1000, which is 127.5 of 255 and has to round up to 128.
    const std::string plainPgm = "P2\n# comment\n3 1\n# another\n1000\n0 500\n1000\n";

    const std::vector<RoundTrip> cases = {
        {"16-bit pgm", wideGrey, {}, 8, "L", {0, 128, 255}},
        {"plain pgm maxval 1000", plainPgm, {}, 8, "L", {0, 128, 255}},
        {"pbm", pbm(bits), {}, 1, "1", bitsAsGrey(bits)},
        {"plain pbm", plainPbm, {}, 1, "1", bitsAsGrey(bits)},
        {"pgm", netpbmBinary("P5", grey), {}, 8, "L", grey.samples},
        {"ppm", netpbmBinary("P6", colour), {}, 24, "RGB", colour.samples},
        // Rows of a multiple of four bytes lie end to end in the bitmap and are read as one block.
        {"ppm rows end to end", netpbmBinary("P6", colourEndToEnd), {}, 24, "RGB", colourEndToEnd.samples},
        {"pgm rows end to end", netpbmBinary("P5", greyEndToEnd), {}, 8, "L", greyEndToEnd.samples},
        {"plain ppm maxval 15", plainPpm, {}, 24, "RGB", scaled(pattern(7, 5, 3, 16), 17)},
        {"pam", pam, {}, 24, "RGB", colour.samples},
        {"few colours at 8 bits", netpbmBinary("P6", fewColours), {"--bpp", "8"}, 8, "P", fewColours.samples},
        {"grey colour image at 8 bits", greyPpm, {"--bpp", "8"}, 8, "L", greyPixels.samples},
        {"grey at 24 bits", netpbmBinary("P5", grey), {"--bpp", "24"}, 24, "RGB", {}},
        {"bitmap at 8 bits", pbm(bits), {"--bpp", "8"}, 8, "L", bitsAsGrey(bits)},
    };
    // Each case gets its own directory, goes through create, info and export, and is compared with
    // the pixels it started from.
    for (const RoundTrip &c : cases) {
        TempDir dir;
        writeFile(dir.path("in"), c.image);
        std::vector<std::string> args = {"create", dir.path("out.psd"), dir.path("in")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        // Only samples deeper than 8 bits earn a note.
        const std::string name = c.name;
        // The expectation hangs on the case's name: renaming one of these two cases, or using such
        // words in another name, changes what is expected on standard error.
        const bool deep = name.find("16-bit") != std::string::npos || name.find("maxval 1000") != std::string::npos;
        EXPECT_EQ(run.err.empty(), !deep) << c.name << ": " << run.err;
        EXPECT_EQ(infoOf(dir.path("out.psd"))["BitsPerPixel"], c.bitsPerPixel) << c.name;
        const PngPixels back = exportPng(dir, dir.path("out.psd"));
        EXPECT_EQ(back.kind, c.kind) << c.name;
        if (!c.expected.empty()) {
            EXPECT_EQ(back.samples, c.expected) << c.name;
        }
        // The exact listing also proves that no temporary file of create or export is left over.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"back.png", "in", "out.psd"})) << c.name;
    }
}

TEST(CreateCommand, PngInputsOfEveryKind) {
    TestPng palette;
    palette.width = 9;
    palette.height = 3;
    palette.colourType = 3;
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 250, 240, 230};
    std::vector<uint16_t> expected;
    for (int y = 0; y < 3; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < 9; ++x) {
            // All five palette entries are used, and each row starts two entries further on, so
            // that swapped rows or a wrong stride would show.
            const uint8_t index = static_cast<uint8_t>((x + 2 * y) % 5);
            row.push_back(index);
            // A palette entry is three bytes, so entry 2 starts at byte 6. The expected samples
            // are the looked-up colours, not the indices.
            expected.insert(expected.end(), palette.palette.begin() + 3 * index, palette.palette.begin() + 3 * index + 3);
        }
        palette.rows.push_back(row);
    }

    // A colour palette of which the image uses only the grey entries is saved as grey.
    TestPng greyIndices;
    greyIndices.width = 4;
    greyIndices.height = 1;
    greyIndices.colourType = 3;
    // Entry 0 is red, but the row uses only entries 1 and 2. Judging the palette by all its
    // entries would give a colour image instead of grey.
    greyIndices.palette = {255, 0, 0, 40, 40, 40, 200, 200, 200};
    greyIndices.rows = {{1, 2, 2, 1}};

    TestPng grey1;
    grey1.width = 10;
    grey1.height = 2;
    grey1.colourType = 0;
    grey1.bitDepth = 1;
    // Ten pixels take one byte and two bits of the next: 0xF0 0x40 reads 1111 0000 01, and the
    // remaining six bits are padding.
    grey1.rows = {{0xF0, 0x40}, {0x0F, 0x80}};  // PNG: 1 is white

    TestPng rgb16;
    rgb16.width = 3;
    rgb16.height = 1;
    rgb16.bitDepth = 16;
    // Nine samples of two bytes, high byte first. The expected values are the high bytes: 0x00FF
    // becomes 0 and 0xFF00 becomes 255, where scaling with rounding would give 1 and 254.
    rgb16.rows = {{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x00, 0xFF, 0xFF, 0x00, 0x01, 0x01}};

    struct Case {
        const char *name;
        TestPng png;
        int bitsPerPixel;
        const char *kind;
        std::vector<uint16_t> expected;
    };
    for (const Case &c : {Case{"palette", palette, 8, "P", expected},
                          Case{"palette of grey entries in use", greyIndices, 8, "L", {40, 200, 200, 40}},
                          Case{"1-bit grey", grey1, 1, "1", {255, 255, 255, 255, 0, 0, 0, 0, 0, 255,
                                                             0, 0, 0, 0, 255, 255, 255, 255, 255, 0}},
                          Case{"16-bit rgb", rgb16, 24, "RGB", {255, 0, 128, 18, 86, 154, 0, 255, 1}}}) {
        TempDir dir;
        writePng(dir.path("in.png"), c.png);
        const ToolRun run = runTool({"create", dir.path("out.psd"), dir.path("in.png")});
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        EXPECT_EQ(infoOf(dir.path("out.psd"))["BitsPerPixel"], c.bitsPerPixel) << c.name;
        // The note about lost depth must appear for the 16-bit image and for no other, so both
        // directions are checked in one comparison.
        EXPECT_EQ(run.err.find("reduced to 8 bits") != std::string::npos, std::string(c.name) == "16-bit rgb") << run.err;
        const PngPixels back = exportPng(dir, dir.path("out.psd"));
        EXPECT_EQ(back.kind, c.kind) << c.name;
        EXPECT_EQ(back.samples, c.expected) << c.name;
    }
}

TEST(CreateCommand, ManyColoursAreQuantisedAtEightBits) {
    // The 64 x 48 pixels all differ in colour, 3072 in total, far more than the 256 a palette can
    // hold. The largest values are 252, 235 and 220, so none wraps when it is written as a byte.
    const int width = 64, height = 48;
    std::string ppm = "P6\n64 48\n255\n";
    std::vector<int> source;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int v : {x * 4, y * 5, (x + y) * 2}) {
                ppm += static_cast<char>(v);
                source.push_back(v);
            }
    TempDir dir;
    writeFile(dir.path("in.ppm"), ppm);
    ASSERT_EQ(runTool({"create", dir.path("out.psd"), dir.path("in.ppm"), "--bpp", "8"}).exitCode, 0);
    const PngPixels back = exportPng(dir, dir.path("out.psd"));
    ASSERT_EQ(back.kind, "P");
    // This has to stop the test on a mismatch, because the loop below indexes both lists with the
    // same counter.
    ASSERT_EQ(back.samples.size(), source.size());
    double error = 0;
    for (size_t i = 0; i < source.size(); ++i) error += std::abs(source[i] - static_cast<int>(back.samples[i]));
    // The limit is on the mean difference per sample, not on the worst one: single colours may be
    // further off, but a palette that is poor overall fails.
    EXPECT_LT(error / static_cast<double>(source.size()), 6.0);
}

TEST(CreateCommand, ColourToOneBitByLuminance) {
    TempDir dir;
    // dark red, light yellow, mid grey 127 and 128
    std::string ppm = "P6\n4 1\n255\n";
    // With the common weights 0.299, 0.587 and 0.114 the red comes to about 38 and the yellow to
    // about 240, so they land on black and white. The two greys fix the boundary: 127 is still
    // black, 128 is already white.
    for (int v : {0x80, 0x00, 0x00, 0xFF, 0xFF, 0x80, 0x7F, 0x7F, 0x7F, 0x80, 0x80, 0x80}) ppm += static_cast<char>(v);
    writeFile(dir.path("in.ppm"), ppm);
    ASSERT_EQ(runTool({"create", dir.path("out.psd"), dir.path("in.ppm"), "--bpp", "1"}).exitCode, 0);
    EXPECT_EQ(exportPng(dir, dir.path("out.psd")).samples, (std::vector<uint16_t>{0, 255, 0, 255}));
}

// c x a + 255 x (1 - a), rounded: a palette stays a palette, its colours put on white.
TEST(CreateCommand, TransparencyIsPutOnWhiteWithANote) {
    TestPng rgba;
    rgba.width = 2;
    rgba.colourType = 6;
    rgba.rows = {{10, 20, 30, 0, 40, 50, 60, 255}};
    TestPng greyAlpha;
    greyAlpha.width = 2;
    greyAlpha.colourType = 4;
    // The first pixel is half covered: 10 x 128 / 255 is about 5, plus 255 x 127 / 255 = 127,
    // gives 132. The second has full alpha and keeps its 200.
    greyAlpha.rows = {{10, 128, 200, 255}};
    TestPng paletteAlpha;
    paletteAlpha.width = 2;
    paletteAlpha.colourType = 3;
    paletteAlpha.palette = {1, 2, 3, 4, 5, 6};
    // One alpha value per palette entry: the first colour is fully clear and turns white, the
    // second is opaque and stays 4, 5, 6.
    paletteAlpha.paletteAlpha = {0, 255};
    paletteAlpha.rows = {{0, 1}};
    struct Case {
        const char *name;
        TestPng png;
        std::vector<uint16_t> expected;
        std::string kind;
    };
    for (const Case &c : {Case{"rgba", rgba, {255, 255, 255, 40, 50, 60}, "RGB"},
                          Case{"grey alpha", greyAlpha, {132, 200}, "L"},
                          Case{"palette alpha", paletteAlpha, {255, 255, 255, 4, 5, 6}, "P"}}) {
        TempDir dir;
        writePng(dir.path("in.png"), c.png);
        const ToolRun run = runTool({"create", dir.path("out.psd"), dir.path("in.png")});
        ASSERT_EQ(run.exitCode, 0) << c.name << run.err;
        EXPECT_NE(run.err.find("note"), std::string::npos) << c.name;
        EXPECT_NE(run.err.find("transparency put on white"), std::string::npos) << c.name << run.err;
        const PngPixels back = exportPng(dir, dir.path("out.psd"));
        EXPECT_EQ(back.samples, c.expected) << c.name;
        EXPECT_EQ(back.kind, c.kind) << c.name;
    }
    TempDir dir;
    // The pixel is appended as a C string, which would end at a zero byte, so all four samples are
    // nonzero. Alpha 4 leaves almost only white: 255 x 251 / 255 = 251, and the colours add less
    // than a tenth of a level.
    writeFile(dir.path("in.pam"), std::string("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n") + "\x01\x02\x03\x04");
    const ToolRun pam = runTool({"create", dir.path("out.psd"), dir.path("in.pam")});
    EXPECT_EQ(pam.exitCode, 0);
    EXPECT_NE(pam.err.find("transparency put on white"), std::string::npos);
    EXPECT_EQ(exportPng(dir, dir.path("out.psd")).samples, (std::vector<uint16_t>{251, 251, 251}));
}

TEST(CreateCommand, ResolutionFromPhysOrOption) {
    struct Case {
        uint32_t xPerMetre, yPerMetre;
        std::vector<std::string> options;
        int x, y;
    };
    // Pixels per metre x 0.0254 gives dots per inch: 5906 becomes 150.01, 3780 becomes 96.01 and
    // 11811 just under 300, each rounded to the nearest whole number. The axes are converted
    // separately, a zero density falls back to 72, and --dpi wins over what the image says. A
    // value of 1 is accepted, while 0 is a usage error in the command line tests.
    for (const Case &c : {Case{5906, 5906, {}, 150, 150}, Case{3780, 11811, {}, 96, 300}, Case{0, 0, {}, 72, 72},
                          Case{5906, 5906, {"--dpi", "600"}, 600, 600}, Case{0, 0, {"--dpi", "1"}, 1, 1}}) {
        TestPng png;
        png.xPerMetre = c.xPerMetre;
        png.yPerMetre = c.yPerMetre;
        png.rows = {{1, 2, 3}};
        TempDir dir;
        writePng(dir.path("in.png"), png);
        std::vector<std::string> args = {"create", dir.path("out.psd"), dir.path("in.png")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(runTool(args).exitCode, 0);
        const auto info = infoOf(dir.path("out.psd"));
        EXPECT_EQ(info["XResolution"], c.x) << c.xPerMetre;
        EXPECT_EQ(info["YResolution"], c.y) << c.yPerMetre;
    }
}

TEST(CreateCommand, ReadsStandardInput) {
    TempDir dir;
    writeFile(dir.path("in.pgm"), netpbmBinary("P5", pattern(3, 3, 1, 256)));
    // The dash stands for standard input, and the second argument of runTool names the file that
    // feeds it. There is no file name to go by, so the Netpbm and the PNG input in this test must
    // be told apart by their contents.
    const ToolRun run = runTool({"create", dir.path("out.psd"), "-"}, dir.path("in.pgm"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(exportPng(dir, dir.path("out.psd")).samples, pattern(3, 3, 1, 256).samples);

    TestPng png;
    png.width = 2;
    png.rows = {{1, 2, 3, 4, 5, 6}};
    writePng(dir.path("in.png"), png);
    ASSERT_EQ(runTool({"create", dir.path("png.psd"), "-"}, dir.path("in.png")).exitCode, 0);
    EXPECT_EQ(exportPng(dir, dir.path("png.psd")).samples, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));

    // Without a known length the shortfall shows only when the raster runs out.
    writeFile(dir.path("short.ppm"), std::string("P6\n40 40\n255\n") + std::string(100, 'x'));
    // The header promises 40 x 40 x 3 = 4800 bytes, but only 100 follow. The message has to name
    // the source as standard input, since there is no path to show.
    const ToolRun cut = runTool({"create", dir.path("cut.psd"), "-"}, dir.path("short.ppm"));
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_NE(cut.err.find("standard input: bad Netpbm file: raster too short"), std::string::npos) << cut.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("cut.psd")));
}

// A PNG signature and header chunk alone: the size it claims, no pixels.
std::string pngHeaderOnly(uint32_t width, uint32_t height) {
    // A PNG chunk's CRC covers its type and data but not its length, so the text starts with the
    // type, and the length is put in front only after the CRC has been computed.
    std::string chunk = "IHDR";
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(v >> shift);
    // The explicit length 5 is needed because the bytes contain zeros, at which a plain C string
    // would end. They say 8 bits per sample and colour type 2, red-green-blue, and leave the last
    // three fields 0.
    chunk += std::string("\x08\x02\x00\x00\x00", 5);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(chunk.data()), static_cast<uInt>(chunk.size()));
    // The length field is 13, for two 4-byte sizes and five single bytes. Altogether the file has
    // 8 + 4 + 17 + 4 = 33 bytes.
    std::string out = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\x00\x00\x00\x0d", 4) + chunk;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(crc >> shift);
    return out;
}

// The chunk CRC-32s guard every compressed byte: a damaged IDAT is refused,
// while the zlib stream's own Adler-32 is not checked again.
TEST(CreateCommand, PngChunkChecksumsGuardThePixels) {
    TempDir dir;
    TestPng png;
    png.width = 5;
    png.height = 3;
    for (int y = 0; y < png.height; ++y) {
        std::vector<uint8_t> row;
        for (int i = 0; i < png.width * 3; ++i) row.push_back(static_cast<uint8_t>(y * 40 + i * 9));
        png.rows.push_back(row);
    }
    writePng(dir.path("good.png"), png);
    const std::string good = readFile(dir.path("good.png"));
    // The position of the chunk's type is the anchor for all offsets below: the length lies in the
    // four bytes before it, the data starts four bytes after it, and the CRC follows the data.
    const size_t idat = good.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    uint32_t length = 0;
    for (int k = 0; k < 4; ++k) length = length << 8 | static_cast<uint8_t>(good[idat - 4 + k]);
    // Works on its own copy, so the damaged strings stay as they are. When asked, it recomputes
    // the CRC over type and data, length + 4 bytes, and stores it high byte first. That way the
    // chunk looks intact although its contents were changed.
    auto withIdat = [&](std::string bytes, bool fixCrc) {
        if (fixCrc) {
            const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(bytes.data() + idat), length + 4);
            for (int k = 0; k < 4; ++k) bytes[idat + 4 + length + k] = static_cast<char>(crc >> (24 - 8 * k));
        }
        return bytes;
    };
    std::string wrongAdler = good, flipped = good;
    wrongAdler[idat + 4 + length - 1] ^= 0x55;  // the Adler-32 ends the zlib stream
    flipped[idat + 8] ^= 0x01;                  // a compressed byte, the CRC left as it was
    writeFile(dir.path("adler.png"), withIdat(wrongAdler, true));
    writeFile(dir.path("flipped.png"), withIdat(flipped, false));

    ASSERT_EQ(runTool({"create", dir.path("good.psd"), dir.path("good.png")}).exitCode, 0);
    const ToolRun adler = runTool({"create", dir.path("adler.psd"), dir.path("adler.png")});
    ASSERT_EQ(adler.exitCode, 0) << adler.err;
    // Comparing whole files is stricter than comparing pixels: the wrong trailing checksum must
    // leave no trace in the result.
    EXPECT_EQ(readFile(dir.path("adler.psd")), readFile(dir.path("good.psd")));
    const ToolRun damaged = runTool({"create", dir.path("flipped.psd"), dir.path("flipped.png")});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.err.find("CRC"), std::string::npos) << damaged.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("flipped.psd")));
}

TEST(CreateCommand, FailureNeverClobbersTheTarget) {
    // Each entry fails for its own reason. The truncated file has 2 of 48 bytes, the sample 9
    // exceeds its maxval 7, and the huge header claims 4 x 10^18 pixels, which overflows 32-bit
    // arithmetic. The 60000 x 60000 header would need more than 10 GB as 24-bit pixels, so it has
    // to be refused without first trusting the claimed size.
    const std::vector<std::pair<const char *, std::string>> badImages = {
        {"not an image", "hello"},
        {"truncated ppm", "P6\n4 4\n255\n\x01\x02"},
        {"sample above maxval", "P2\n1 1\n7\n9\n"},
        {"huge header", "P5\n2000000000 2000000000\n255\n"},
        {"broken png", "\x89PNG\r\n\x1a\n\x00\x00"},
        {"png of 60000 x 60000 pixels in 33 bytes", pngHeaderOnly(60000, 60000)},
        {"png header without pixels", pngHeaderOnly(3, 2)},
    };
    for (const auto &[name, bytes] : badImages) {
        TempDir dir;
        // The target already exists with known contents, so truncating it before the image has
        // proved readable would be noticed.
        writeFile(dir.path("out.psd"), std::string("keep"));
        writeFile(dir.path("in"), bytes);
        const ToolRun run = runTool({"create", dir.path("out.psd"), dir.path("in")});
        EXPECT_EQ(run.exitCode, 1) << name;
        EXPECT_NE(run.err.find(dir.path("in")), std::string::npos) << name << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << name << run.err;
        EXPECT_EQ(readFile(dir.path("out.psd")), "keep") << name;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in", "out.psd"})) << name;
    }
    // A host too small for the filter's row buffer: the save fails with the filter's status.
    TempDir dir;
    writeFile(dir.path("out.psd"), std::string("keep"));
    writeFile(dir.path("in.ppm"), netpbmBinary("P6", pattern(3000, 1, 3, 256)));
    const ToolRun run = runTool({"create", dir.path("out.psd"), dir.path("in.ppm"), "--max-memory", "12000"});
    EXPECT_EQ(run.exitCode, 1);
    // The message names the output, not the image: the input was read successfully and the failure
    // belongs to the save.
    EXPECT_NE(run.err.find("out.psd: FLT_NO_MEMORY (-1)"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(dir.path("out.psd")), "keep");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.ppm", "out.psd"}));
}

// Every file operation of the save failing in turn: the target keeps its old
// contents or gets the whole new file, and no temporary stays behind.
TEST(CreateCommand, FileFaultsLeaveTheOldTargetOrTheNewFile) {
    TempDir dir;
    writeFile(dir.path("in.ppm"), netpbmBinary("P6", pattern(9, 4, 3, 256)));
    // The command is called directly instead of through runTool, because the fault armed below has
    // to act in the process that does the saving.
    psdtool::CreateOptions options;
    options.out = dir.path("out.psd");
    options.image = dir.path("in.ppm");
    ASSERT_EQ(psdtool::runCreate(options), 0);
    // The run without faults supplies the reference. Comparing later results with it byte for byte
    // relies on create writing the same file each time for the same input.
    const std::string complete = readFile(options.out);
    // Round k makes the k-th file operation fail. The number of operations need not be known: the
    // loop goes on until a round ends without its fault having fired, which means that k is past
    // the last operation.
    for (uint64_t k = 1;; ++k) {
        writeFile(options.out, std::string("keep"));
        bool failed = false;
        {
            psdtest::LedgerGuard ledger;
            hostFaultArm(HOST_FAULT_FILE, k, HOST_FAULT_FAIL);
            try {
                psdtool::runCreate(options);
            } catch (const psdtool::ToolError &) {
                failed = true;
            }
        }
        // The state is read before disarming, and disarming comes before the next round, so that
        // one round's fault cannot reach into another.
        const bool fired = hostFaultFired() == 1;
        hostFaultDisarm();
        // What decides is whether the save reported failure, not whether the fault fired. If a
        // fault is survived without an exception, the complete new file must be there; a mixture
        // of old and new fails in both cases.
        EXPECT_EQ(readFile(options.out), failed ? "keep" : complete) << k;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.ppm", "out.psd"})) << k;
        // The checks above also run in this last round, where the save went through undisturbed
        // and has to produce the whole file.
        if (!fired) break;
        // A bound against looping forever, should the fault keep firing however large k grows.
        ASSERT_LT(k, 10000u);
    }
}

}  // namespace
}  // namespace tooltest
