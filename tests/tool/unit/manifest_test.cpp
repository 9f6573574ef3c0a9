// The manifest's writer and reader agree: what `layers` writes, `create
// --manifest` reads back, key for key; what a hand-edited manifest gets wrong
// is named, and keys the reader does not know are reported.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "formats/manifest.h"
#include "report/tool_error.h"
#include "temp_files.h"

namespace tooltest {
namespace {

// Every key a layer entry has, none at its default.
psdtool::ManifestLayer everyKeyLayer() {
    // Used both as the input to the writer and as the expectation for the reader, so a key added
    // to the manifest needs a value here and a check in EveryKeyReadsBack.
    psdtool::ManifestLayer layer;
    layer.file = "layer-000.png";
    // The leading zero matters: the text form has to keep eight digits, "crc32:0a1b2c3d".
    layer.checksum = 0x0a1b2c3du;
    layer.width = 50;
    layer.height = 100;
    psdtool::LayerLook &look = layer.look;
    look.left = -20;
    look.top = 10;
    look.opacity = 128;
    look.clipping = 1;
    // The trailing space is part of the key, which is always four bytes.
    look.blendMode = {'m', 'u', 'l', ' '};
    // The literal is split because a hex escape takes in every hex digit that follows, and the "c"
    // of "cran" is one.
    look.name = "Blue \xc3\xa9" "cran";
    look.flags = 0x1a;  // hidden, bit 3 and bit 4: carried whole
    look.fillOpacity = 77;
    // In order: left, top, width, height, defaultColor.
    layer.mask = psdtool::ManifestMask{3, -4, 5, 6, 255};
    layer.effects = true;
    layer.type = true;
    layer.vectorMask = true;
    return layer;
}

// Writes a manifest, checks its text and raw JSON, and only then reads it back. The middle step is
// needed because a writer and reader that shared the same mistake would still agree with each
// other.
TEST(Manifest, EveryKeyReadsBack) {
    TempDir dir;
    psdtool::Manifest written;
    written.source = "../in.psd";
    written.width = 100;
    written.height = 120;
    written.bitsPerPixel = 24;
    written.composite = "composite.png";
    written.compositeChecksum = 0xffffffffu;
    // A missing key reads as true, so only false shows that the key was written and read.
    written.compositeStored = false;
    psdtool::ManifestLayer group;  // a closed group's marker with a high-byte section key
    group.height = 3;              // an empty layer keeps its stored size
    group.look.kind = psdtool::LayerKind::GroupClosed;
    group.look.sectionBlendMode = std::array<char, 4>{'d', 'i', 'v', '\xe9'};
    // The first and last bytes are outside ASCII and do not form valid UTF-8, so they cannot go
    // into JSON as they are.
    group.look.blendMode = {'\x80', 'a', 'b', '\xff'};
    group.look.flags = 0;
    written.layers = {everyKeyLayer(), group};
    const std::string path = dir.path("manifest.json");
    psdtool::writeManifest(path, written);

    const std::string text = readFile(path);
    EXPECT_NE(text.find(R"("blendMode": "\u0080ab\u00ff")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("name": "Blue \u00e9cran")"), std::string::npos) << text;
    const nlohmann::json raw = nlohmann::json::parse(text);
    const nlohmann::json &first = raw["layers"][0];
    EXPECT_EQ(first["checksum"], "crc32:0a1b2c3d");
    // The fixture sets no separate hidden value: this comes from the hidden bit within flags 0x1a.
    EXPECT_EQ(first["hidden"], true);
    EXPECT_EQ(first["kind"], "layer");
    // A value that does not apply is written as null, not left out. The JSON is const here, so
    // operator[] cannot add a missing key and the key has to be present.
    EXPECT_TRUE(first["sectionBlendMode"].is_null());
    EXPECT_EQ(first["mask"], nlohmann::json::parse(R"({"left":3,"top":-4,"width":5,"height":6,"defaultColor":255})"));
    EXPECT_EQ(raw["layers"][1]["kind"], "groupClosed");
    EXPECT_EQ(raw["layers"][1]["index"], 1);
    EXPECT_TRUE(raw["layers"][1]["file"].is_null());
    EXPECT_TRUE(raw["layers"][1]["checksum"].is_null());
    // The error keys are different: they have to be absent, because the reader refuses a manifest
    // that records a failure, even with an empty error object.
    EXPECT_FALSE(raw["layers"][1].contains("error"));
    EXPECT_EQ(raw["compositeChecksum"], "crc32:ffffffff");
    EXPECT_FALSE(raw.contains("compositeError"));

    // The reader takes only regular files that are there.
    writeFile(dir.path("composite.png"), std::string("png"));
    writeFile(dir.path("layer-000.png"), std::string("png"));
    // The reader takes only regular files that are there.
    writeFile(dir.path("composite.png"), std::string("png"));
    writeFile(dir.path("layer-000.png"), std::string("png"));
    // Both images hold the same three bytes while the manifest gives them different checksums, so
    // this read succeeds only because it does not compare checksums or decode images.
    const psdtool::Manifest read = psdtool::readManifest(path);
    EXPECT_TRUE(read.unknownKeys.empty());
    // The source comes back as written, while the composite and layer files come back joined to
    // the manifest's folder.
    EXPECT_EQ(read.source, "../in.psd");
    EXPECT_EQ(read.width, 100);
    EXPECT_EQ(read.height, 120);
    EXPECT_EQ(read.bitsPerPixel, 24);
    EXPECT_EQ(read.composite, dir.path("composite.png"));
    EXPECT_EQ(read.compositeChecksum, 0xffffffffu);
    EXPECT_FALSE(read.compositeStored);
    // Stops the test here on a wrong count, since the checks below index both layers.
    ASSERT_EQ(read.layers.size(), 2u);
    const psdtool::ManifestLayer expected = everyKeyLayer();
    const psdtool::ManifestLayer &got = read.layers[0];
    EXPECT_EQ(got.file, dir.path("layer-000.png"));
    EXPECT_EQ(got.checksum, expected.checksum);
    EXPECT_EQ(got.width, 50);
    EXPECT_EQ(got.height, 100);
    EXPECT_EQ(got.look.left, -20);
    EXPECT_EQ(got.look.top, 10);
    EXPECT_EQ(got.look.opacity, 128);
    EXPECT_EQ(got.look.clipping, 1);
    EXPECT_EQ(got.look.blendMode, expected.look.blendMode);
    EXPECT_EQ(got.look.name, expected.look.name);
    EXPECT_EQ(got.look.flags, 0x1a);
    EXPECT_TRUE(got.look.hidden());
    EXPECT_EQ(got.look.kind, psdtool::LayerKind::Layer);
    EXPECT_FALSE(got.look.sectionBlendMode);
    EXPECT_EQ(got.look.fillOpacity, 77);
    // Has to stop the test when there is no mask, because the next lines dereference it.
    ASSERT_TRUE(got.mask);
    EXPECT_EQ(got.mask->left, 3);
    EXPECT_EQ(got.mask->top, -4);
    EXPECT_EQ(got.mask->width, 5);
    EXPECT_EQ(got.mask->height, 6);
    EXPECT_EQ(got.mask->defaultColor, 255);
    EXPECT_TRUE(got.effects && got.type && got.vectorMask);
    const psdtool::ManifestLayer &marker = read.layers[1];
    // The null file reads as no value, and the 0 by 3 size survives without an image to take it
    // from.
    EXPECT_FALSE(marker.file);
    EXPECT_EQ(marker.width, 0);
    EXPECT_EQ(marker.height, 3);
    EXPECT_EQ(marker.look.kind, psdtool::LayerKind::GroupClosed);
    EXPECT_EQ(marker.look.sectionBlendMode, group.look.sectionBlendMode);
    EXPECT_EQ(marker.look.blendMode, group.look.blendMode);  // byte for byte
    EXPECT_EQ(marker.look.flags, 0);
    EXPECT_FALSE(marker.mask);
    EXPECT_FALSE(marker.effects || marker.type || marker.vectorMask);
}

TEST(Manifest, MissingKeysReadAsTheDefaultsAndUnknownOnesAreReported) {
    TempDir dir;
    writeFile(dir.path("m.json"),
              std::string(R"({"layers": [{"hidden": true}, {"nmae": "x", "mask": {"colour": 1}}],
                              "extra": 1})"));
    const psdtool::Manifest read = psdtool::readManifest(dir.path("m.json"));
    // The second layer shows the defaults: its misspelt "nmae" sets nothing, so the name stays
    // unset. The first shows what "hidden" does on its own.
    ASSERT_EQ(read.layers.size(), 2u);
    const psdtool::LayerLook &look = read.layers[1].look;
    EXPECT_FALSE(look.name);
    EXPECT_EQ(look.flags, FLT_LAYER_FLAGS_DEFAULT);
    EXPECT_EQ(look.kind, psdtool::LayerKind::Layer);
    EXPECT_EQ(look.fillOpacity, 255);
    EXPECT_EQ(look.opacity, 255);
    EXPECT_TRUE(look.normalUnclipped());
    // Without a "flags" key, "hidden" adds its bit to the default flags and does not replace them.
    EXPECT_EQ(read.layers[0].look.flags, FLT_LAYER_FLAGS_DEFAULT | FLT_LAYER_FLAG_HIDDEN);
    EXPECT_TRUE(read.compositeStored);
    // Paths come in document order, so "extra" is last. "mask" is a known key and is looked into,
    // which is why its "colour" is named with the full path.
    EXPECT_EQ(read.unknownKeys, (std::vector<std::string>{"layers[1].nmae", "layers[1].mask.colour", "extra"}));
}

TEST(Manifest, BadFieldsAreNamed) {
    TempDir dir;
    struct Case {
        const char *text;
        const char *words;
    };
    for (const Case &c : {
             Case{"[]", "not a JSON object"},
             Case{"{\"width\": 1}", "no layers array"},
             Case{"{\"layers\": [{\"opacity\": 256}]}", "layers[0].opacity 256 is outside 0 .. 255"},
             Case{"{\"layers\": [{\"left\": 1.5}]}", "layers[0].left is not an integer"},
             Case{"{\"layers\": [{\"left\": 18446744073709551615}]}", "layers[0].left 18446744073709551615 is outside"},
             Case{"{\"layers\": [{\"file\": \"\"}]}", "layers[0].file is not a file name"},
             Case{"{\"layers\": [{}, 7]}", "bad manifest: layers[1] is not an object"},
             Case{"{\"layers\": [{\"blendMode\": \"mul\"}]}", "layers[0].blendMode is not four characters"},
             Case{"{\"layers\": [{\"blendMode\": \"\\u0100abc\"}]}", "layers[0].blendMode is not four characters"},
             Case{"{\"layers\": [{\"kind\": \"group\"}]}", "layers[0].kind \"group\" is not layer"},
             Case{"{\"layers\": [{\"hidden\": 1}]}", "layers[0].hidden is not true or false"},
             Case{"{\"layers\": [{\"checksum\": \"crc32:ABCDEF01\"}]}", "layers[0].checksum is not \"crc32:\""},
             Case{"{\"layers\": [{\"mask\": {\"width\": -1}}]}", "layers[0].mask.width -1 is outside"},
             Case{"{\"layers\": [{\"error\": {\"status\": \"FLT_READ_FAILED\", \"code\": -7}}, {}, {\"error\": {}}]}",
                  "it records failures (layers[0], layers[2])"},
             Case{"{\"compositeError\": {\"code\": -15}, \"layers\": []}", "it records failures (compositeError)"},
             Case{"{\"layers\": [", "bad manifest"},
         }) {
        writeFile(dir.path("m.json"), std::string(c.text));
        try {
            psdtool::readManifest(dir.path("m.json"));
            // Records the failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << c.text << ": read";
        } catch (const psdtool::ToolError &error) {
            EXPECT_NE(std::string(error.what()).find(c.words), std::string::npos) << c.text << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace tooltest
