// `export`: the PNG and Netpbm kind for every colour mode, streaming to
// standard output, and no output file after a failed export.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "png_test_io.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

using psdtest::TempFile;

// The samples of a PAM file, after checking its header.
std::vector<uint16_t> pamSamples(const std::string &bytes, const std::string &tuple, int &depthOut) {
    // The samples start 7 bytes after the match, the length of "ENDHDR\n". Without that marker the
    // result is empty and depthOut keeps the caller's value, so a caller that starts it at 0 fails
    // on the pixels and on the depth.
    const size_t end = bytes.find("ENDHDR\n");
    if (end == std::string::npos) return {};
    const std::string header = bytes.substr(0, end);
    EXPECT_NE(header.find("TUPLTYPE " + tuple + "\n"), std::string::npos) << header;
    const bool wide = header.find("MAXVAL 65535\n") != std::string::npos;
    // Reads a single digit, the character right after the 6 characters of "DEPTH ", so "DEPTH 4"
    // gives 4. A depth of 10 or more would need real number parsing here.
    depthOut = header[header.find("DEPTH ") + 6] - '0';
    std::vector<uint16_t> samples;
    for (size_t i = end + 7; i < bytes.size(); i += wide ? 2 : 1) {
        const auto hi = static_cast<uint8_t>(bytes[i]);
        // Wide samples are stored high byte first: 0x12 0x34 becomes 0x1234. The casts to uint8_t
        // matter where char is signed, since 0xFF would otherwise widen to a negative number.
        samples.push_back(wide ? static_cast<uint16_t>(hi << 8 | static_cast<uint8_t>(bytes[i + 1])) : hi);
    }
    return samples;
}

TEST(ExportCommand, EveryModeGivesItsPngKind) {
    // Raw and run-length fixtures must export to the same pixels, so both codings go through the
    // same checks.
    for (bool runLength : {false, true}) {
        for (const ModeFixture &f : modeFixtures(runLength)) {
            const TempFile psd(psdtest::buildPsd(f.spec));
            TempDir dir;
            const ToolRun run = runTool({"export", psd.path(), dir.path("out.png"), "--as-stored"});
            // An ASSERT returns from the whole test, so a failed export never reaches readPng
            // without a file, but the fixtures after it are not tried either.
            ASSERT_EQ(run.exitCode, 0) << f.name << ": " << run.err;
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.png"}) << f.name;
            const PngPixels png = readPng(dir.path("out.png"));
            EXPECT_EQ(png.kind, f.pngKind) << f.name;
            EXPECT_EQ(png.width, 5);
            EXPECT_EQ(png.height, 3);
            EXPECT_EQ(png.samples, f.expected) << f.name;
            EXPECT_TRUE(png.hasPhys);
            // PNG stores density in pixels per metre: 150 / 0.0254 = 5905.5, rounded to 5906.
            EXPECT_EQ(png.xPerMetre, 5906u) << f.name;  // 150 dpi
            if (f.pngKind == "P") {
                // A full palette of 256 entries at three bytes each, however few of them the
                // picture uses.
                EXPECT_EQ(png.palette.size(), 768u);
            }
        }
    }
}

TEST(ExportCommand, EveryModeGivesItsPamTuple) {
    for (const ModeFixture &f : modeFixtures(true)) {
        const TempFile psd(psdtest::buildPsd(f.spec));
        TempDir dir;
        const ToolRun toFile = runTool({"export", psd.path(), dir.path("out.pam"), "--as-stored"});
        ASSERT_EQ(toFile.exitCode, 0) << f.name << ": " << toFile.err;
        // pamSamples fills this in while the next statement is evaluated, so the depth check has
        // to come after the pixel check.
        int depth = 0;
        EXPECT_EQ(pamSamples(readFile(dir.path("out.pam")), f.pamTuple, depth), f.expected) << f.name;
        EXPECT_EQ(depth, f.channels) << f.name;

        // With "-" there is no extension to choose a format from; the output must be PAM, byte for
        // byte what the .pam file holds.
        const ToolRun toStdout = runTool({"export", psd.path(), "-", "--as-stored"});
        ASSERT_EQ(toStdout.exitCode, 0) << f.name << ": " << toStdout.err;
        EXPECT_EQ(toStdout.out, readFile(dir.path("out.pam"))) << f.name;

        // The .img name does not decide anything here: --format does, and the bytes must again
        // equal those of the two earlier runs.
        const ToolRun forced = runTool({"export", psd.path(), dir.path("out.img"), "--format", "pam", "--as-stored"});
        ASSERT_EQ(forced.exitCode, 0) << forced.err;
        EXPECT_EQ(readFile(dir.path("out.img")), toStdout.out);
    }
}

TEST(ExportCommand, NetpbmExtensionsChooseTheirFormat) {
    const auto fixtures = modeFixtures(false);
    // Returns a copy of the named fixture. The search result is dereferenced directly, so only
    // names that modeFixtures(false) contains may be passed.
    auto find = [&](const std::string &name) {
        return *std::find_if(fixtures.begin(), fixtures.end(), [&](const ModeFixture &f) { return f.name == name; });
    };
    struct Case {
        const char *fixture, *extension, *magic;
        bool ok;
    };
    // The magic covers the size line and, for P5 and P6, the maximum value; P4 has no such line.
    // Indexed pictures go out as RGB in a PPM. The two refused pairs would lose something: alpha
    // in a PPM, colour in a PBM. Their magic stays empty because it is never compared.
    for (const Case &c : {Case{"bitmap_raw", ".pbm", "P4\n5 3\n", true}, Case{"gray8_raw", ".pgm", "P5\n5 3\n255\n", true},
                          Case{"gray16_raw", ".pgm", "P5\n5 3\n65535\n", true}, Case{"indexed_raw", ".ppm", "P6\n5 3\n255\n", true},
                          Case{"rgb_raw", ".ppm", "P6\n5 3\n255\n", true}, Case{"rgba_raw", ".ppm", "", false},
                          Case{"rgb_raw", ".pbm", "", false}}) {
        const TempFile psd(psdtest::buildPsd(find(c.fixture).spec));
        TempDir dir;
        const std::string out = dir.path(std::string("out") + c.extension);
        const ToolRun run = runTool({"export", psd.path(), out});
        std::string label = std::string(c.fixture) + c.extension;
        if (!c.ok) {
            EXPECT_EQ(run.exitCode, 1) << label;
            // The message must name the output path, since it is the chosen output format that
            // does not suit the document.
            EXPECT_NE(run.err.find(out), std::string::npos) << run.err;
            EXPECT_TRUE(dir.entries().empty()) << label;
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << label << run.err;
        // rfind with position 0 can match only at the very start, so this is a prefix test that
        // does not scan the pixel data.
        EXPECT_EQ(readFile(out).rfind(c.magic, 0), 0u) << label;
    }
    // PBM stores 1 for black, as the PSD file does.
    const TempFile psd(psdtest::buildPsd(find("bitmap_raw").spec));
    TempDir dir;
    ASSERT_EQ(runTool({"export", psd.path(), dir.path("b.pbm")}).exitCode, 0);
    // Each row of 5 pixels is padded to one byte, first pixel in the highest bit: 0xA0 is 10100,
    // 0x58 is 01011 and 0xF8 is 11111, each followed by three zero bits.
    EXPECT_EQ(readFile(dir.path("b.pbm")), std::string("P4\n5 3\n") + "\xA0\x58\xF8");
}

// Bitmap mode stored at 8 or 16 bits: every non-zero sample is black, in PNG
// and in Netpbm alike.
TEST(ExportCommand, WideBitmapModeSamplesAboveOneAreBlack) {
    struct Case {
        int16_t depth;
        psdtest::Bytes plane;
    };
    // The 16-bit plane holds 0, 1, 256 and 65535, high byte first. In 1 only the low byte is set
    // and in 256 only the high byte, so a conversion that looks at just one of the two bytes gets
    // a pixel wrong.
    for (const Case &c : {Case{8, {0, 1, 2, 255}}, Case{16, {0, 0, 0, 1, 1, 0, 255, 255}}}) {
        psdtest::PsdSpec spec = psdtest::headerSpec({0, c.depth, 1, 4});
        spec.planes = {c.plane};
        const TempFile psd(psdtest::buildPsd(spec));
        TempDir dir;
        const std::string label = std::to_string(c.depth) + " bits";
        const ToolRun png = runTool({"export", psd.path(), dir.path("out.png")});
        ASSERT_EQ(png.exitCode, 0) << label << ": " << png.err;
        const PngPixels pixels = readPng(dir.path("out.png"));
        // The PNG may use any number of channels for these pixels; this check makes the indexing
        // by x * channels below stay in range.
        ASSERT_EQ(pixels.samples.size(), 4u * pixels.channels) << label;
        const ToolRun ppm = runTool({"export", psd.path(), dir.path("out.ppm")});
        ASSERT_EQ(ppm.exitCode, 0) << label << ": " << ppm.err;
        const std::string netpbm = readFile(dir.path("out.ppm"));
        ASSERT_EQ(netpbm.rfind("P6\n4 1\n255\n", 0), 0u) << label;
        for (size_t x = 0; x < 4; ++x) {
            // Only the first sample of either plane is zero, so only pixel 0 is white.
            const uint8_t want = x == 0 ? 255 : 0;
            // The header checked above is 11 bytes long, so this reads the middle byte of each RGB
            // triple: pixel 0 takes bytes 11 to 13 and byte 12 is compared.
            EXPECT_EQ(static_cast<uint8_t>(netpbm[12 + 3 * x]), want) << label << " PPM pixel " << x;
            EXPECT_EQ(pixels.samples[x * pixels.channels], want) << label << " PNG pixel " << x;
        }
    }
}

TEST(ExportCommand, FailedExportLeavesNoFile) {
    psdtest::PsdSpec rgb16;
    rgb16.depth = 16;
    rgb16.width = 4;
    rgb16.height = 2;
    // Each plane needs 4 x 2 samples of two bytes, 16 bytes in all. The file itself is complete,
    // so the bit depth is the sole reason for refusal.
    rgb16.planes.assign(3, psdtest::Bytes(16, 1));

    psdtest::PsdSpec cut;
    cut.width = 64;
    cut.height = 40;
    cut.compression = 1;
    cut.planes.assign(3, psdtest::Bytes(64 * 40, 0));
    // Neighbouring bytes differ by 7, so run-length coding cannot shorten this plane: each 64-byte
    // row takes at least 64 bytes. It is the last plane in the file, and the 100 bytes cut off
    // below therefore come out of its final two rows while the header stays whole.
    for (size_t i = 0; i < cut.planes[2].size(); ++i) cut.planes[2][i] = static_cast<uint8_t>(i * 7);
    psdtest::Bytes truncated = psdtest::buildPsd(cut);
    truncated.resize(truncated.size() - 100);

    struct Case {
        const char *name;
        psdtest::Bytes file;
        const char *status;
    };
    for (const Case &c : {Case{"rgb16", psdtest::buildPsd(rgb16), "FLT_UNSUPPORTED_BITS_PER_PIXEL (-27)"},
                          Case{"truncated", truncated, "FLT_READ_FAILED (-7)"}}) {
        const TempFile psd(c.file);
        for (const char *name : {"out.png", "out.pam"}) {
            TempDir dir;
            const ToolRun run = runTool({"export", psd.path(), dir.path(name)});
            EXPECT_EQ(run.exitCode, 1) << c.name;
            // The expected prefix is fixed down to the colon after the code; only the explanation
            // that follows it is left open. The next check keeps the whole message to one line.
            EXPECT_EQ(run.err.rfind("psdtool: " + psd.path() + ": " + c.status + ": ", 0), 0u) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_TRUE(dir.entries().empty()) << c.name << " " << name;

            // An existing file of that name stays as it was.
            writeFile(dir.path(name), std::string("keep"));
            EXPECT_EQ(runTool({"export", psd.path(), dir.path(name)}).exitCode, 1);
            EXPECT_EQ(readFile(dir.path(name)), "keep");
            // A count of one shows that no temporary file was left beside the kept one.
            EXPECT_EQ(dir.entries().size(), 1u);
        }
    }
}

// A PNG write that fails part way (here at the file size limit, its signal
// ignored) leaves no file, whether one thread packs the rows or several.
TEST(ExportCommand, PngWriteFailingPartWayLeavesNoFile) {
    psdtest::PsdSpec noise;
    noise.width = 600;
    noise.height = 400;
    // The fixed seed makes the same noise on each run. Random bytes do not deflate, so the PNG
    // stays near 600 x 400 x 3 = 720000 bytes, well over the limit set below.
    std::mt19937 random(11);
    noise.planes.assign(3, psdtest::Bytes(600 * 400));
    for (auto &plane : noise.planes)
        for (uint8_t &byte : plane) byte = static_cast<uint8_t>(random());
    const TempFile psd(psdtest::buildPsd(noise));
    for (const char *threads : {"1", "4"}) {
        TempDir dir;
        // The limit counts blocks of 512 or 1024 bytes, depending on the shell, so writing stops
        // at 128 or 256 KiB. An ignored signal stays ignored across exec, which turns the overrun
        // into a failed write instead of a killed process. exec also makes the status psdtool's
        // own. The paths are put in single quotes and so must not contain one.
        std::string command = "ulimit -f 256; trap '' XFSZ; exec '" PSDTOOL_PATH "' export '";
        command += psd.path() + "' '" + dir.path("out.png") + "' --threads " + threads + " 2>/dev/null";
        const int status = std::system(command.c_str());
        // WIFEXITED tells an orderly exit with code 1 from death by a signal, which would also
        // leave a non-zero status.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << threads << " threads: status " << status;
        EXPECT_TRUE(dir.entries().empty()) << threads << " threads";
    }
}

TEST(ExportCommand, LongOutputNamesWork) {
    const TempFile psd(psdtest::buildPsd(modeFixtures(false)[1].spec));
    TempDir dir;
    // The name has 244 characters. Where file names are limited to 255 bytes, a temporary name
    // made by adding a suffix has just 11 left.
    const std::string name = std::string(240, 'n') + ".png";
    const ToolRun run = runTool({"export", psd.path(), dir.path(name)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
}

TEST(ExportCommand, UnknownExtensionIsRefusedBeforeWork) {
    const TempFile psd(psdtest::buildPsd(modeFixtures(false)[1].spec));
    TempDir dir;
    const ToolRun run = runTool({"export", psd.path(), dir.path("out.gif")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("unknown output format"), std::string::npos);
    EXPECT_TRUE(dir.entries().empty());
}

// A layer comes out at its own size with its transparency as alpha, or, where
// the filter cannot load layers, as the filter's status and no file.
TEST(ExportCommand, LayerOptionExportsOneLayer) {
    const TempFile psd(psdtest::buildPsd(threeLayerSpec()));
    TempDir dir;
    const ToolRun run = runTool({"export", psd.path(), dir.path("layer.png"), "--layer", "1"});
    // Both outcomes pass, but each has to be complete: a correct picture, or a status and an empty
    // folder.
    if (run.exitCode == 0) {
        const PngPixels png = readPng(dir.path("layer.png"));
        EXPECT_EQ(png.kind, "RGBA");
        // The layer's own size, not the document's: right 70 - left 20 = 50, bottom 110 - top 10 =
        // 100.
        EXPECT_EQ(png.width, 50);
        EXPECT_EQ(png.height, 100);
        ASSERT_FALSE(png.samples.empty());
        EXPECT_EQ(std::vector<uint16_t>(png.samples.begin(), png.samples.begin() + 4),
                  (std::vector<uint16_t>{200, 201, 202, 77}));
    } else {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("psdtool: " + psd.path() + ": FLT_", 0), 0u) << run.err;
        EXPECT_TRUE(dir.entries().empty());
    }
    // Layers count from 0, so 3 is the first index past a three-layer document. The check below
    // asks for this one name because layer.png may already be in the folder.
    const ToolRun missing = runTool({"export", psd.path(), dir.path("none.png"), "--layer", "3"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path("none.png")));
}

TEST(ExportCommand, EmptyImageIsRefused) {
    psdtest::PsdSpec empty;
    empty.width = 0;
    empty.height = 4;
    // A width of 0 leaves no samples, so the planes are present but empty.
    empty.planes.assign(3, psdtest::Bytes());
    const TempFile psd(psdtest::buildPsd(empty));
    TempDir dir;
    const ToolRun run = runTool({"export", psd.path(), dir.path("out.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("nothing to export: the image is 0 x 4 pixels"), std::string::npos) << run.err;
    EXPECT_TRUE(dir.entries().empty());
}

TEST(ExportCommand, HostMemoryLimitIsAStatus) {
    psdtest::PsdSpec wide;
    wide.width = 4000;
    wide.height = 2;
    wide.planes.assign(3, psdtest::Bytes(8000, 5));
    const TempFile psd(psdtest::buildPsd(wide));
    TempDir dir;
    // 1000 bytes is less than a single 4000-byte row, while the 100000 of the last run exceeds all
    // three planes together, 24000 bytes. The option stands before the command here and after it
    // there, so both positions are covered.
    const ToolRun run = runTool({"--max-allocation", "1000", "export", psd.path(), dir.path("o.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("FLT_NO_MEMORY (-1)"), std::string::npos) << run.err;
    EXPECT_TRUE(dir.entries().empty());
    EXPECT_EQ(runTool({"export", psd.path(), dir.path("o.png"), "--max-allocation", "100000"}).exitCode, 0);
}

}  // namespace
}  // namespace tooltest
