// Layered files nobody here wrote (tests/fixtures/real-world): `layers` keeps
// going past what it cannot read and says what failed, takes 16-bit and
// oddly described RGB layers at 8 bits a channel, keeps names, visibility,
// groups, masks and stored sizes in the manifest, and a failed run into a
// used folder leaves nothing of the document before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "png_test_io.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

// The path is absolute and normalised because a later test compares it with the manifest's
// "source" as text: "/repo/./tests" becomes "/repo/tests". Without PSD_SOURCE_DIR the fixtures are
// looked up from the current directory, which must then be the root of the source tree.
std::string fixture(const std::string &name) {
    const char *root = std::getenv("PSD_SOURCE_DIR");
    return std::filesystem::absolute(std::string(root != nullptr ? root : ".") + "/tests/fixtures/real-world/" + name)
        .lexically_normal()
        .string();
}

// Parsing throws on text that is not JSON, so a run that left no usable manifest fails the calling
// test here, before any field is compared.
nlohmann::json manifestOf(const std::string &folder) {
    return nlohmann::json::parse(readFile(folder + "/manifest.json"));
}

// GIMP's layer 8: "Ünïcode ✓ naïve" in UTF-8.
const char *const kUnicodeName = "\xc3\x9c" "n" "\xc3\xaf" "code \xe2\x9c\x93 na" "\xc3\xaf" "ve";

// Counts newline characters, so a last line without its newline is not counted: "a\nb" gives 1.
int lines(const std::string &text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// `layers` on each input: which layers get a file, which fail and how, and the composite.
TEST(RealWorldLayers, LayersWritesEveryLayerItCanAndNamesTheOthers) {
    // A std::string rather than a literal, so that the comparison with failedStatus below is by
    // content; two char pointers would be compared by address.
    const std::string zip = "FLT_UNSUPPORTED_COMPRESSION";
    struct Case {
        const char *file;
        size_t cutBy;  // bytes missing at the end (a file cut inside its composite)
        std::vector<int> written;
        std::vector<int> failed;  // each with `failedStatus`
        const char *failedStatus;
        const char *compositeStatus;  // null: composite.png written
    };
    const std::vector<Case> cases = {
        {"gimp_layers.psd", 0, {0, 1, 2, 3, 4, 6, 7, 8}, {}, "", nullptr},
        {"gimp_layers.psd", 100, {0, 1, 2, 3, 4, 6, 7, 8}, {}, "", "FLT_READ_FAILED"},
        {"rgb16_layers_gimp.psd", 0, {0, 1, 2, 3, 4, 6, 7, 8}, {}, "", "FLT_UNSUPPORTED_BITS_PER_PIXEL"},
        {"pt_zip_layer1.psd", 0, {0, 2, 3, 4, 6, 7, 8}, {1}, "FLT_UNSUPPORTED_COMPRESSION", nullptr},
        {"im_layers.psd", 0, {}, {0, 1, 2, 3}, "FLT_UNSUPPORTED_COMPRESSION", nullptr},
        {"fails-at-layer-1.psd", 0, {0, 2}, {1}, "FLT_INVALID_FORMAT", nullptr},
        {"rgb_1ch.psd", 0, {0}, {}, "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " less " + std::to_string(c.cutBy) + " bytes");
        TempDir dir;
        std::string bytes = readFile(fixture(c.file));
        // cutBy must not exceed the file's size, since the subtraction is unsigned and would wrap.
        // The cut is made on a copy in the temporary folder, so the shared fixture stays whole for
        // the other cases.
        bytes.resize(bytes.size() - c.cutBy);
        writeFile(dir.path("in.psd"), bytes);
        const ToolRun run = runTool({"layers", dir.path("in.psd"), dir.path("parts")});
        // A composite that fails is enough for exit code 1, even when no layer fails: the 16-bit
        // file writes its eight layers and still exits with 1.
        const bool anyFailed = c.compositeStatus != nullptr || !c.failed.empty();
        EXPECT_EQ(run.exitCode, anyFailed ? 1 : 0) << run.err;
        // One line a failure, and the summary.
        EXPECT_EQ(lines(run.err), anyFailed ? static_cast<int>(c.failed.size()) + (c.compositeStatus ? 1 : 0) + 1 : 0)
            << run.err;
        const nlohmann::json manifest = manifestOf(dir.path("parts"));
        const nlohmann::json &entries = manifest["layers"];
        std::vector<int> written, failed;
        // An entry may land in neither list: in gimp_layers.psd, 5 and 9 are group markers, which
        // have no pixels to write and are no failure either. That is why the expected lists skip 5
        // and stop at 8.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i]["file"].is_string()) {
                written.push_back(static_cast<int>(i));
                EXPECT_EQ(readPng(dir.path("parts/" + entries[i]["file"].get<std::string>())).kind, "RGBA");
            }
            // "error" is there only for a layer that failed, so its presence is asked first;
            // "file" can be indexed directly because each entry has it, null when nothing was
            // written. Indexing a const json object by a key it lacks is not allowed.
            if (entries[i].contains("error")) {
                failed.push_back(static_cast<int>(i));
                EXPECT_EQ(entries[i]["error"]["status"], c.failedStatus);
            }
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(failed, c.failed);
        if (c.failedStatus == zip) {
            // The reason must name the layer by its own index, so im_layers.psd has to give four
            // different messages, for layers 0 to 3.
            for (int i : c.failed)
                EXPECT_EQ(entries[i]["error"]["reason"], "layer " + std::to_string(i) +
                                                             " is ZIP-compressed, which is not read; re-save it with "
                                                             "RLE or no compression");
        }
        if (c.compositeStatus == nullptr) {
            EXPECT_EQ(manifest["composite"], "composite.png");
            EXPECT_FALSE(manifest.contains("compositeError"));
        } else {
            // The status is matched between ": " and " (", so a longer status that merely starts
            // the same way does not pass. The manifest must then tell the same story: a null
            // composite, an error with this status, and no composite.png on disk.
            EXPECT_NE(run.err.find(" (composite): " + std::string(c.compositeStatus) + " ("), std::string::npos) << run.err;
            EXPECT_TRUE(manifest["composite"].is_null());
            EXPECT_EQ(manifest["compositeError"]["status"], c.compositeStatus);
            EXPECT_FALSE(std::filesystem::exists(dir.path("parts/composite.png")));
        }
    }
}

// An RGB header claiming 1 or 2 channels still gives the layer's colour, as psd-tools reads it.
TEST(RealWorldLayers, FewChannelsInTheHeaderStillGiveColourLayers) {
    for (const char *file : {"rgb_1ch.psd", "rgb_2ch.psd"}) {
        SCOPED_TRACE(file);
        TempDir dir;
        const ToolRun run = runTool({"export", fixture(file), dir.path("layer.png"), "--layer", "0"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const PngPixels png = readPng(dir.path("layer.png"));
        ASSERT_EQ(png.kind, "RGBA");
        // Kind and width are asserted first because the next check takes eight samples from the
        // start: a row of 17 RGBA pixels holds 68, so the range stays inside the vector.
        ASSERT_EQ(png.width, 17);
        // Two pixels of four samples: red 0, then 9, with green 50, blue 200 and alpha 100 in
        // both. Colour missing because of the header's channel count would show in the second and
        // third samples.
        EXPECT_EQ(std::vector<uint16_t>(png.samples.begin(), png.samples.begin() + 8),
                  (std::vector<uint16_t>{0, 50, 200, 100, 9, 50, 200, 100}));
    }
}

// What the manifest keeps of each layer, as psd-tools reads the files.
TEST(RealWorldLayers, ManifestsKeepNamesVisibilityGroupsMasksAndStoredSizes) {
    // What one manifest entry must hold. The index is the entry's place in the "layers" array, and
    // a case lists just the entries it cares about, so empty-layer-with-height.psd is checked at
    // layer 1 alone.
    struct Entry {
        int index;
        const char *name;
        bool hidden;
        const char *kind;
        int width, height;
        bool hasFile;
    };
    struct Case {
        const char *file;
        std::vector<Entry> entries;
    };
    const std::vector<Case> cases = {
        {"hidden-layer.psd", {{0, "bg", false, "layer", 4, 4, true}, {1, "hidden", true, "layer", 4, 4, true}}},
        {"roundtrip.psd",
         {{0, "hidden", true, "layer", 8, 6, true}, {1, "empty", false, "layer", 0, 3, false},
          {2, "red", false, "layer", 3, 2, true}}},
        {"empty-layer-with-height.psd", {{1, "L", false, "layer", 4, 0, false}}},
        {"gimp_layers.psd",
         {{3, "Blue screen masked", false, "layer", 60, 60, true}, {4, "Hidden yellow", true, "layer", 50, 50, true},
          {5, "</Layer group>", false, "groupEnd", 0, 0, false},
          {8, kUnicodeName, false, "layer", 70, 30, true},
          {9, "Group A", false, "groupOpen", 0, 0, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const ToolRun run = runTool({"layers", fixture(c.file), dir.path("parts")});
        // Empty layers and group markers get no file, yet the run must still exit with 0: having
        // nothing to write is not a failure.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const nlohmann::json manifest = manifestOf(dir.path("parts"));
        for (const Entry &e : c.entries) {
            SCOPED_TRACE(e.index);
            const nlohmann::json &entry = manifest["layers"][e.index];
            EXPECT_EQ(entry["name"], e.name);
            EXPECT_EQ(entry["hidden"], e.hidden);
            // The raw flags and the derived field must agree: the bit of value 2 is set exactly
            // when the layer is hidden, whatever the other bits are. Flags of 10 would mean hidden
            // (10 & 2 = 2), flags of 8 visible.
            EXPECT_EQ((entry["flags"].get<int>() & 2) != 0, e.hidden);
            EXPECT_EQ(entry["kind"], e.kind);
            // The stored size is kept even when one side is zero: "empty" in roundtrip.psd stays 0
            // x 3 and "L" stays 4 x 0, rather than both becoming 0 x 0.
            EXPECT_EQ(entry["width"], e.width);
            EXPECT_EQ(entry["height"], e.height);
            // File and checksum come together: both are strings for a written layer, and neither
            // is for a layer without pixels.
            EXPECT_EQ(entry["file"].is_string(), e.hasFile);
            EXPECT_EQ(entry["checksum"].is_string(), e.hasFile);
            // The printed line names the layer and marks it.
            EXPECT_NE(run.out.find("layer " + std::to_string(e.index) + " \"" + e.name + "\"" +
                                   (e.hidden ? " (hidden)" : "")),
                      std::string::npos)
                << run.out;
        }
    }
    TempDir dir;
    ASSERT_EQ(runTool({"layers", fixture("gimp_layers.psd"), dir.path("parts")}).exitCode, 0);
    const nlohmann::json layers = manifestOf(dir.path("parts"))["layers"];
    // Objects are compared by content, so the order of the keys does not matter. The mask's left
    // edge is negative, which must survive as a signed number.
    EXPECT_EQ(layers[3]["mask"], nlohmann::json::parse(R"({"left":-10,"top":100,"width":60,"height":60,"defaultColor":0})"));
    // Blend modes are four-character keys, and the trailing space belongs to this one; trimming it
    // would change the value.
    EXPECT_EQ(layers[2]["blendMode"], "mul ");
    EXPECT_EQ(layers[2]["opacity"], 128);
    EXPECT_TRUE(layers[0]["mask"].is_null());
    EXPECT_TRUE(layers[9]["sectionBlendMode"].is_string());
}

// The shared repro: a second `layers` that fails leaves no manifest of the first
// document, and `create --manifest` refuses what it left rather than mixing two files.
TEST(RealWorldLayers, AFailedRerunLeavesNoStaleManifest) {
    TempDir dir;
    const std::string parts = dir.path("parts");
    ASSERT_EQ(runTool({"layers", fixture("hidden-layer.psd"), parts}).exitCode, 0);
    // This document writes layers 0 and 2 and fails at 1, while the first run wrote 0 and 1. Index
    // 1 is therefore where a leftover would show: nothing in the second run overwrites it.
    const ToolRun second = runTool({"layers", fixture("fails-at-layer-1.psd"), parts});
    EXPECT_EQ(second.exitCode, 1);
    const nlohmann::json manifest = manifestOf(parts);
    EXPECT_EQ(manifest["source"], fixture("fails-at-layer-1.psd"));
    // hidden-layer's layer-001.png is not this document's: gone.
    EXPECT_FALSE(std::filesystem::exists(parts + "/layer-001.png"));
    // The manifest of the failed run is well-formed JSON, so `create` has to refuse it for the
    // failure it records at layers[1], and must do so without leaving an output file.
    const ToolRun create = runTool({"create", dir.path("mixed.psd"), "--manifest", parts + "/manifest.json"});
    EXPECT_EQ(create.exitCode, 1);
    EXPECT_NE(create.err.find("it records failures (layers[1])"), std::string::npos) << create.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("mixed.psd")));
}

// `--layer NAME` chooses by the exact name; several or none of that name list the candidates.
TEST(RealWorldLayers, LayersAreChosenByName) {
    TempDir dir;
    const std::string gimp = fixture("gimp_layers.psd");
    const ToolRun byName = runTool({"export", gimp, dir.path("byname.png"), "--layer", "Hidden yellow"});
    ASSERT_EQ(byName.exitCode, 0) << byName.err;
    ASSERT_EQ(runTool({"export", gimp, dir.path("byindex.png"), "--layer", "4"}).exitCode, 0);
    // The files are compared byte for byte, so choosing by name must lead to the same layer and
    // the same encoding as choosing index 4.
    EXPECT_EQ(readFile(dir.path("byname.png")), readFile(dir.path("byindex.png")));
    const ToolRun info = runTool({"info", gimp, "--layer", kUnicodeName, "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["Layer"]["index"], 8);

    // "Hidden" is the beginning of "Hidden yellow", so this fails only while a partial name is not
    // taken as a match. The candidates are listed within the single line of the message.
    const ToolRun missing = runTool({"export", gimp, dir.path("x.png"), "--layer", "Hidden"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(lines(missing.err), 1);
    EXPECT_NE(missing.err.find("no layer is named \"Hidden\"; the layers are layer 0 \"Background\", "), std::string::npos)
        << missing.err;
    // All three layers of this file are called "L". The name alone cannot decide, so the command
    // fails and gives the indexes that can be used instead.
    const ToolRun several = runTool({"info", fixture("empty-layer-with-height.psd"), "--layer", "L"});
    EXPECT_EQ(several.exitCode, 1);
    EXPECT_NE(several.err.find("3 layers are named \"L\" (layer 0 \"L\", layer 1 \"L\", layer 2 \"L\")"),
              std::string::npos)
        << several.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("x.png")));
}

// `info --layers`: the manifest's fields for every layer, nothing written.
TEST(RealWorldLayers, InfoDescribesEveryLayer) {
    const ToolRun json = runTool({"info", fixture("gimp_layers.psd"), "--layers", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json layers = nlohmann::json::parse(json.out)["Layers"];
    // Group markers count as layers here too, so indexes agree with those of the manifest: 5
    // closes the group and 9 opens it.
    ASSERT_EQ(layers.size(), 10u);
    EXPECT_EQ(layers[4]["name"], "Hidden yellow");
    EXPECT_EQ(layers[4]["hidden"], true);
    EXPECT_EQ(layers[9]["kind"], "groupOpen");
    // The key is absent rather than null, unlike in a manifest, where a layer without a file still
    // has the field.
    EXPECT_FALSE(layers[4].contains("file"));
    const ToolRun text = runTool({"info", fixture("gimp_layers.psd"), "--layers"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The position is printed as left,top. The search text ends with the newline, so "mask" must
    // be the last thing on the line.
    EXPECT_NE(text.out.find("layer 3 \"Blue screen masked\": 60 x 60 at -10,100, opacity 255, fill 255, blend \"scrn\", "
                            "mask\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("layer 9 \"Group A\" (group, open): "), std::string::npos) << text.out;
}

}  // namespace
}  // namespace tooltest
