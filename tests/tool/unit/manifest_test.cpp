// The manifest's writer and reader agree: what `layers` writes, `create
// --manifest` reads back, look for look; an empty layer's look reads as the defaults.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "formats/manifest.h"
#include "report/tool_error.h"
#include "temp_files.h"

namespace tooltest {
namespace {

TEST(Manifest, WhatIsWrittenReadsBack) {
    TempDir dir;
    psdtool::Manifest written;
    written.source = "../in.psd";
    written.width = 100;
    written.height = 120;
    written.bitsPerPixel = 24;
    written.composite = "composite.png";
    psdtool::ManifestLayer multiply;
    multiply.file = "layer-000.png";
    multiply.width = 50;
    multiply.height = 100;
    multiply.look = {-20, 10, 128, 1, {'m', 'u', 'l', ' '}};
    psdtool::ManifestLayer empty;
    empty.look.left = 7;
    empty.look.opacity = 3;  // not the filter's to report for an empty layer: written as null
    written.layers = {multiply, empty};
    const std::string path = dir.path("manifest.json");
    psdtool::writeManifest(path, written);

    const nlohmann::json raw = nlohmann::json::parse(readFile(path));
    EXPECT_EQ(raw["layers"][0]["blendMode"], "mul ");
    EXPECT_EQ(raw["layers"][1]["index"], 1);
    EXPECT_TRUE(raw["layers"][1]["opacity"].is_null());
    EXPECT_EQ(raw["source"], "../in.psd");

    // The reader takes only regular files that are there.
    writeFile(dir.path("composite.png"), std::string("png"));
    writeFile(dir.path("layer-000.png"), std::string("png"));
    const psdtool::Manifest read = psdtool::readManifest(path);
    EXPECT_EQ(read.width, 100);
    EXPECT_EQ(read.height, 120);
    EXPECT_EQ(read.composite, dir.path("composite.png"));
    ASSERT_EQ(read.layers.size(), 2u);
    EXPECT_EQ(read.layers[0].file, dir.path("layer-000.png"));
    const psdtool::LayerLook &look = read.layers[0].look;
    EXPECT_EQ(look.left, -20);
    EXPECT_EQ(look.top, 10);
    EXPECT_EQ(look.opacity, 128);
    EXPECT_EQ(look.clipping, 1);
    EXPECT_EQ(std::string(look.blendMode.data(), 4), "mul ");
    EXPECT_FALSE(read.layers[1].file);
    EXPECT_EQ(read.layers[1].look.left, 7);
    EXPECT_EQ(read.layers[1].look.opacity, 255);
    EXPECT_TRUE(read.layers[1].look.normalUnclipped());
}

TEST(Manifest, BadFieldsAreNamed) {
    TempDir dir;
    struct Case {
        const char *text;
        const char *words;
    };
    for (const Case &c : {Case{"[]", "not a JSON object"}, Case{"{\"width\": 1}", "no layers array"},
                          Case{"{\"layers\": [{\"opacity\": 256}]}", "layers[0].opacity 256 is outside 0 .. 255"},
                          Case{"{\"layers\": [{\"left\": 1.5}]}", "layers[0].left is not an integer"},
                          Case{"{\"layers\": [{\"file\": \"\"}]}", "layers[0].file is not a file name"},
                          Case{"{\"layers\": [{}, 7]}", "bad manifest: layers[1] is not an object"},
                          Case{"{\"layers\": [", "bad manifest"}}) {
        writeFile(dir.path("m.json"), std::string(c.text));
        try {
            psdtool::readManifest(dir.path("m.json"));
            ADD_FAILURE() << c.text << ": read";
        } catch (const psdtool::ToolError &error) {
            EXPECT_NE(std::string(error.what()).find(c.words), std::string::npos) << c.text << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace tooltest
