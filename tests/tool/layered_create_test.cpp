// `create --layer` and `--manifest`: layered documents from images, their
// composite made on white when none is given, the depth they take, and the
// requests refused (exit 2) or failed (exit 1) without leaving anything behind.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "png_test_io.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

// Builds a binary greymap: a text header, then one raw byte per pixel, row by row from the top.
// The maximum of 255 is what keeps samples to a single byte. Nothing compares the sizes, so levels
// must hold width x height values.
std::string pgm(int width, int height, const std::vector<uint8_t> &levels) {
    std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.append(levels.begin(), levels.end());
    return out;
}

// As pgm, but with three bytes per pixel in the order red, green, blue, so a 2 x 1 image needs 6
// values.
std::string ppm(int width, int height, const std::vector<uint8_t> &rgb) {
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.append(rgb.begin(), rgb.end());
    return out;
}

// A grey PNG with alpha: rows of (grey, alpha) pairs.
void writeGreyAlpha(const std::string &path, int width, int height, const std::vector<uint8_t> &pairs) {
    // Colour type 4 is grey with alpha, two bytes per pixel, so row y takes bytes 2 x width x y up
    // to 2 x width x (y + 1): at width 2, row 1 is bytes 4 to 7. The caller must pass 2 x width x
    // height bytes, or the iterators run past the end.
    TestPng png;
    png.width = width;
    png.height = height;
    png.colourType = 4;
    for (int y = 0; y < height; ++y)
        png.rows.emplace_back(pairs.begin() + 2 * width * y, pairs.begin() + 2 * width * (y + 1));
    writePng(path, png);
}

// Describes the document, or one layer when an index is given. The exit code is checked with
// EXPECT because ASSERT cannot be used in a function that returns a value; after a failed run,
// parse may therefore throw on output that is not JSON.
nlohmann::json info(const std::string &psd, std::optional<int> layer = std::nullopt) {
    std::vector<std::string> args = {"info", psd, "--json"};
    if (layer) args.insert(args.end(), {"--layer", std::to_string(*layer)});
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return nlohmann::json::parse(run.out);
}

// Exports the composite, or one layer, and reads the pixels back. Each call writes the same
// back.png in dir, so a test that counts the folder's entries has to allow for it.
PngPixels exported(const TempDir &dir, const std::string &psd, std::optional<int> layer = std::nullopt) {
    std::vector<std::string> args = {"export", psd, dir.path("back.png")};
    if (layer) args.insert(args.end(), {"--layer", std::to_string(*layer)});
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return readPng(dir.path("back.png"));
}

TEST(LayeredCreate, CompositeIsBlendedOnWhiteFromTheLayers) {
    TempDir dir;
    // Bottom: 3 x 2 grey at 0,0, opaque. Top: 2 x 2 at 1,1, half and no transparency.
    writeFile(dir.path("bottom.pgm"), pgm(3, 2, {10, 20, 30, 40, 50, 60}));
    writeGreyAlpha(dir.path("top.png"), 2, 2, {200, 128, 100, 0, 0, 255, 250, 64});
    const ToolRun run = runTool({"create", dir.path("out.psd"), "--layer", dir.path("bottom.pgm"), "--layer",
                                 dir.path("top.png") + "@1,1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json described = info(dir.path("out.psd"));
    // No size is given, so the canvas comes from the layers: the top one spans 1 to 3 both ways,
    // which adds a third row below the 3 x 2 bottom layer.
    EXPECT_EQ(described["Width"], 3);
    EXPECT_EQ(described["Height"], 3);
    EXPECT_EQ(described["BitsPerPixel"], 8);
    EXPECT_EQ(described["LayerCount"], 2);
    const nlohmann::json top = info(dir.path("out.psd"), 1);
    EXPECT_EQ(top["Layer"]["left"], 1);
    EXPECT_EQ(top["Layer"]["top"], 1);
    // (layer x w + below x (255 - w) + 127) / 255 with w the alpha: 200 over 50 at 128 -> 125.
    const PngPixels composite = exported(dir, dir.path("out.psd"));
    // Grey without alpha, even though one layer has transparency and part of the canvas is covered
    // by no layer.
    EXPECT_EQ(composite.kind, "L");
    // Row by row: the first row lies above the top layer. In the second, alpha 0 leaves the 60 as
    // it was. In the third, the left pixel has no layer and stays white, and the opaque 0 replaces
    // the white next to it.
    EXPECT_EQ(composite.samples, (std::vector<uint16_t>{10, 20, 30, 40, 125, 60, 255, 0, 254}))
        << "white below the top layer's last row: (250 x 64 + 255 x 191 + 127) / 255 = 254";
}

TEST(LayeredCreate, DepthFollowsTheColourOfLayersAndComposite) {
    TempDir dir;
    writeFile(dir.path("grey.pgm"), pgm(2, 2, {1, 2, 3, 4}));
    writeFile(dir.path("colour.ppm"), ppm(2, 1, {1, 2, 3, 4, 5, 6}));
    TestPng palette;
    palette.width = 2;
    palette.colourType = 3;
    // Three bytes per entry: index 0 is red and index 1 is blue. Both are real colours, so the
    // palette image cannot be kept as grey.
    palette.palette = {255, 0, 0, 0, 0, 255};
    palette.rows = {{0, 1}};
    writePng(dir.path("palette.png"), palette);
    const struct {
        const char *name;
        std::vector<std::string> args;
        int bitsPerPixel;
    } cases[] = {
        {"grey layers, no image", {"--layer", "grey.pgm"}, 8},
        {"grey layers on a grey image", {"grey.pgm", "--layer", "grey.pgm@-1,-1"}, 8},
        {"a colour layer", {"--layer", "grey.pgm", "--layer", "colour.ppm@1,1"}, 24},
        {"a colour composite", {"colour.ppm", "--layer", "grey.pgm"}, 24},
        {"a palette composite", {"palette.png", "--layer", "grey.pgm"}, 24},
        {"a palette layer", {"--layer", "palette.png"}, 24},
        {"grey layers asked at 24", {"--layer", "grey.pgm", "--bpp", "24"}, 24},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"create", dir.path("out.psd")};
        // Turns file names into paths inside dir. Options and plain numbers contain no dot and
        // pass unchanged, while "grey.pgm@-1,-1" gets the folder in front and keeps its position.
        for (const std::string &a : c.args) args.push_back(a.find('.') != std::string::npos && a[0] != '-' ? dir.path(a) : a);
        const ToolRun run = runTool(args);
        // Stops here on failure, because out.psd is shared by the cases and info would otherwise
        // describe the file of the case before.
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        EXPECT_EQ(info(dir.path("out.psd"))["BitsPerPixel"], c.bitsPerPixel) << c.name;
    }
}

TEST(LayeredCreate, RefusalsExitTwoAndFailuresOneLeavingNothing) {
    TempDir dir;
    writeFile(dir.path("a.pgm"), pgm(2, 2, {1, 2, 3, 4}));
    writeFile(dir.path("c.ppm"), ppm(1, 1, {9, 8, 7}));
    // Writes a 4 x 4 manifest beside the images, so that plain file names are found in its folder.
    // The null composite leaves the picture to be rendered from the layers, which is what makes a
    // blend mode matter. In the calls, the extra pair of braces makes layers an array of objects
    // rather than a single object.
    const auto manifest = [&](const std::string &name, const nlohmann::json &layers) {
        writeFile(dir.path(name), nlohmann::json{{"width", 4}, {"height", 4}, {"composite", nullptr}, {"layers", layers}}.dump());
        return dir.path(name);
    };
    const std::string multiply = manifest("mul.json", {{{"file", "a.pgm"}, {"blendMode", "mul "}}});
    // A real mode that the renderer does not handle, on the upper layer. It has to be told apart
    // from "abcd" below, which is four characters long but names no mode.
    const std::string hue = manifest("hue.json", {{{"file", "a.pgm"}}, {{"file", "a.pgm"}, {"blendMode", "hue "}}});
    const std::string unknownKey = manifest("abcd.json", {{{"file", "a.pgm"}, {"blendMode", "abcd"}}});
    const std::string missing = manifest("missing.json", {{{"file", "absent.png"}}});
    const std::string badKey = manifest("key.json", {{{"file", "a.pgm"}, {"blendMode", "normal"}}});
    // Written directly, since dump() in the helper can only produce complete JSON.
    writeFile(dir.path("broken.json"), std::string("{\"layers\": ["));
    const struct {
        const char *name;
        std::vector<std::string> args;
        int exitCode;
        const char *says;
    } cases[] = {
        {"--manifest with --layer", {"--manifest", multiply, "--layer", dir.path("a.pgm")}, 2, "exclude"},
        {"--bpp 1 with layers", {"--layer", dir.path("a.pgm"), "--bpp", "1"}, 2, "--bpp 1"},
        {"--bpp 8 with a colour layer", {"--layer", dir.path("c.ppm"), "--bpp", "8"}, 2, "c.ppm"},
        {"--bpp 8 with a colour composite", {dir.path("c.ppm"), "--layer", dir.path("a.pgm"), "--bpp", "8"}, 2, "c.ppm"},
        {"no image and no layers", {}, 2, "IMAGE"},
        {"a hue layer without a composite", {"--manifest", hue}, 1, "'hue ' is not rendered"},
        {"a blend key no mode has, without a composite", {"--manifest", unknownKey}, 1, "'abcd' names no blend mode"},
        {"layers wholly left of the canvas", {"--layer", dir.path("a.pgm") + "@-5,0"}, 2, "canvas"},
        {"a missing layer file", {"--layer", dir.path("absent.pgm")}, 1, "absent.pgm"},
        {"a manifest naming a missing file", {"--manifest", missing}, 1, "absent.png"},
        {"a blend mode of six characters", {"--manifest", badKey}, 1, "blendMode"},
        {"a manifest cut short", {"--manifest", dir.path("broken.json")}, 1, "broken.json"},
        {"a missing manifest", {"--manifest", dir.path("none.json")}, 1, "none.json"},
    };
    // Taken once the inputs exist but before out.psd does, so it lists exactly what may be in the
    // folder besides the output.
    const std::vector<std::string> before = dir.entries();
    for (const auto &c : cases) {
        // An output that already exists must survive a refused or failed run with its content
        // unchanged.
        writeFile(dir.path("out.psd"), std::string("keep"));
        std::vector<std::string> args = {"create", dir.path("out.psd")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
        // One newline means one line of message, with no usage text after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        EXPECT_EQ(readFile(dir.path("out.psd")), "keep") << c.name;
        std::vector<std::string> after = dir.entries();
        // The comparison adds 1 for out.psd, which is not in the earlier list. A temporary file
        // left behind would make the count too high.
        EXPECT_EQ(after.size(), before.size() + (std::find(before.begin(), before.end(), "out.psd") == before.end()))
            << c.name;
    }
}

TEST(LayeredCreate, LayersComeBackThroughTheLayerPath) {
    TempDir dir;
    std::vector<uint8_t> rgba;
    // Twelve distinct pixels whose values all fit a byte; alpha runs from 0 to 11 x 21 = 231.
    // Pixel 0 is fully transparent yet has green 255, so the test also shows that colour under
    // zero alpha is kept.
    for (int i = 0; i < 4 * 3; ++i) rgba.insert(rgba.end(), {uint8_t(i * 20), uint8_t(255 - i), uint8_t(i * 7), uint8_t(i * 21)});
    TestPng png;
    png.width = 4;
    png.height = 3;
    png.colourType = 6;
    for (int y = 0; y < 3; ++y) png.rows.emplace_back(rgba.begin() + 16 * y, rgba.begin() + 16 * (y + 1));
    writePng(dir.path("rgba.png"), png);
    writeFile(dir.path("grey.pgm"), pgm(2, 2, {1, 2, 3, 4}));
    // Both layers have a negative coordinate and reach past the canvas edge, yet they must come
    // back whole. The first --layer is the bottom one, index 0.
    const ToolRun run = runTool({"create", dir.path("out.psd"), "--layer", dir.path("grey.pgm") + "@-1,5", "--layer",
                                 dir.path("rgba.png") + "@3,-2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const PngPixels top = exported(dir, dir.path("out.psd"), 1);
    EXPECT_EQ(top.kind, "RGBA");
    EXPECT_EQ(top.samples, std::vector<uint16_t>(rgba.begin(), rgba.end()));
    const PngPixels bottom = exported(dir, dir.path("out.psd"), 0);
    // The colour layer makes the document RGB, so the grey layer returns with its level repeated
    // in three channels and an opaque alpha.
    EXPECT_EQ(bottom.samples, (std::vector<uint16_t>{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255}));
    const nlohmann::json placed = info(dir.path("out.psd"), 0);
    EXPECT_EQ(placed["Layer"]["left"], -1);
    EXPECT_EQ(placed["Layer"]["top"], 5);

    // Taken apart and put together again: the same layers and the same composite.
    ASSERT_EQ(runTool({"layers", dir.path("out.psd"), dir.path("parts")}).exitCode, 0);
    const ToolRun again = runTool({"create", dir.path("again.psd"), "--manifest", dir.path("parts/manifest.json")});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    for (int i = 0; i < 2; ++i) {
        // exported reuses one file name, but each call returns its pixels before the comparison,
        // so the two results do not mix.
        EXPECT_EQ(exported(dir, dir.path("again.psd"), i).samples, exported(dir, dir.path("out.psd"), i).samples) << i;
        EXPECT_EQ(info(dir.path("again.psd"), i)["Layer"], info(dir.path("out.psd"), i)["Layer"]) << i;
    }
    EXPECT_EQ(exported(dir, dir.path("again.psd")).samples, exported(dir, dir.path("out.psd")).samples);
}

}  // namespace
}  // namespace tooltest
