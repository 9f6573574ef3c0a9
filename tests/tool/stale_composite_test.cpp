// `create --manifest` and its composite: kept while the manifest's checksums
// say nothing changed, rendered from the layers when something did (or the
// source held no real composite), refused with the reason when the stack
// cannot be rendered; IMAGE always wins. And what the save cannot keep,
// noted or (--strict) refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "files/file_checksum.h"
#include "formats/manifest.h"
#include "png_test_io.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

// Writes a one-row PNG at three samples a pixel, so six values make an image 2 pixels wide.
void writeRgb(const std::string &path, std::vector<uint8_t> row) {
    TestPng png;
    // The width is taken before the row is moved away, as its size cannot be relied on afterwards.
    png.width = static_cast<int>(row.size() / 3);
    png.rows = {std::move(row)};
    writePng(path, png);
}

// The same with four samples a pixel; colour type 6 is PNG's RGB with alpha, so eight values make
// 2 pixels.
void writeRgba(const std::string &path, std::vector<uint8_t> row) {
    TestPng png;
    png.width = static_cast<int>(row.size() / 4);
    png.colourType = 6;
    png.rows = {std::move(row)};
    writePng(path, png);
}

// Goes through psdtool's own CRC and text form, so the expected checksums are not written out by
// hand. The file must already be on disk.
std::string checksum(const std::string &path) { return psdtool::checksumText(psdtool::fileCrc32(path)); }

// A 2 x 1 document as `layers` leaves it: an opaque grey 100 layer, a
// multiply layer of grey 128 above it ("Top"), and a composite unlike their
// render (which is 50 everywhere), each with its checksum.
nlohmann::json takeApart(const TempDir &dir) {
    writeRgb(dir.path("layer-000.png"), {100, 100, 100, 100, 100, 100});
    writeRgba(dir.path("layer-001.png"), {128, 128, 128, 255, 128, 128, 128, 255});
    writeRgb(dir.path("composite.png"), {10, 20, 30, 40, 50, 60});
    nlohmann::json layers = nlohmann::json::array();
    for (int i = 0; i < 2; ++i) {
        const std::string file = "layer-00" + std::to_string(i) + ".png";
        // Records the checksum of the file as it is now. An edit made later changes the file but
        // not this text, and that mismatch is what the "edited" cases rest on.
        layers.push_back({{"index", i}, {"file", file}, {"checksum", checksum(dir.path(file))}, {"left", 0},
                          {"top", 0}, {"blendMode", i == 0 ? "norm" : "mul "}, {"name", i == 0 ? "Bottom" : "Top"}});
    }
    return {{"source", "in.psd"}, {"width", 2}, {"height", 1}, {"composite", "composite.png"},
            {"compositeChecksum", checksum(dir.path("composite.png"))}, {"compositeStored", true},
            {"layers", layers}};
}

// Reads the composite of a PSD back by exporting it to PNG. The exit code is checked with EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
PngPixels exportComposite(const TempDir &dir, const std::string &psd) {
    const ToolRun run = runTool({"export", psd, dir.path("back.png")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return readPng(dir.path("back.png"));
}

using Samples = std::vector<uint16_t>;
const Samples kGiven{10, 20, 30, 40, 50, 60};
// Multiply of the two layers: 100 x 128 / 255 = 50.2, stored as 50 in all six samples.
const Samples kRendered(6, 50);
const Samples kEditedRender(6, 100);  // layer-001.png made white: multiply leaves the bottom

// Rewrites only the picture, leaving the manifest's checksum for it out of date. The unused
// parameter gives it the signature that the table's edit field takes.
void editLayer(const TempDir &dir, nlohmann::json &) {
    writeRgba(dir.path("layer-001.png"), {255, 255, 255, 255, 255, 255, 255, 255});
}

TEST(StaleComposite, KeptWhileNothingChangedElseRenderedOrRefused) {
    // Each case edits a fresh document, then runs create. The edit is applied before the manifest
    // is written out, so it may change files, the manifest or both. The three possible composites
    // differ (kGiven, 50s, 100s), so the samples alone show whether the picture was kept, or
    // rendered before or after the layer edit.
    const struct {
        const char *name;
        std::function<void(const TempDir &, nlohmann::json &)> edit;
        std::vector<std::string> extra;
        int exitCode;
        std::vector<std::string> says;  // in stderr
        Samples composite;              // empty: no file
    } cases[] = {
        {"nothing edited", [](const TempDir &, nlohmann::json &) {}, {}, 0, {}, kGiven},
        {"a layer edited", editLayer, {}, 0, {"layer-001.png changed: the composite was rendered from the layers"},
         kEditedRender},
        {"the composite edited",
         [](const TempDir &dir, nlohmann::json &) { writeRgb(dir.path("composite.png"), {1, 2, 3, 4, 5, 6}); }, {}, 0,
         {"composite.png changed: the composite was rendered from the layers"}, kRendered},
        {"the source held no real composite", [](const TempDir &, nlohmann::json &m) { m["compositeStored"] = false; },
         {}, 0, {"composite.png comes from a file without a real composite", "rendered from the layers"}, kRendered},
        {"a layer edited under a mode that is not rendered",
         [](const TempDir &dir, nlohmann::json &m) {
             // The edit is needed as well as the mode: with matching checksums the composite would
             // be kept and the stack never rendered.
             editLayer(dir, m);
             // Blend keys are four characters long, so the space at the end belongs to the key.
             m["layers"][1]["blendMode"] = "hue ";
         },
         {}, 1, {"layer-001.png changed", "layer 1 \"Top\": its blend mode 'hue ' is not rendered", "IMAGE",
                 "--keep-composite"}, {}},
        {"--keep-composite keeps it, with a warning",
         [](const TempDir &dir, nlohmann::json &m) {
             // The same edits as in the case before; only the option differs, and it turns the
             // refusal into a warning.
             editLayer(dir, m);
             m["layers"][1]["blendMode"] = "hue ";
         },
         {"--keep-composite"}, 0, {"warning: layer-001.png changed", "it may not show the layers"}, kGiven},
        {"IMAGE wins over an edit",
         [](const TempDir &dir, nlohmann::json &m) {
             // Without IMAGE this edit would cause a render, so the expected 7s and 8s show that
             // the given picture was used, and without any message.
             editLayer(dir, m);
             writeRgb(dir.path("image.png"), {7, 7, 7, 8, 8, 8});
         },
         {"image.png"}, 0, {}, {7, 7, 7, 8, 8, 8}},
        {"no composite: rendered, the hidden layer left out",
         [](const TempDir &, nlohmann::json &m) {
             // A null composite leaves nothing to keep. With the multiply layer hidden, the bottom
             // layer's 100 comes through unchanged instead of 50.
             m["composite"] = nullptr;
             m["layers"][1]["hidden"] = true;
         },
         {}, 0, {}, Samples(6, 100)},
        {"a layer without a checksum counts as changed",
         [](const TempDir &, nlohmann::json &m) { m["layers"][0].erase("checksum"); }, {}, 0,
         {"layer-000.png changed"}, kRendered},
        {"no checksums at all: the composite as given",
         [](const TempDir &, nlohmann::json &m) {
             // The composite's checksum and those of all the layers have to go. If just one layer
             // lacked its checksum, that layer would count as changed, as in the case above.
             m.erase("compositeChecksum");
             for (auto &layer : m["layers"]) layer.erase("checksum");
         },
         {}, 0, {}, kGiven},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that neither edited pictures nor an out.psd carry over to
        // the next one.
        TempDir dir;
        nlohmann::json manifest = takeApart(dir);
        // The edit must come after takeApart has recorded the checksums, or nothing would look
        // changed.
        c.edit(dir, manifest);
        writeFile(dir.path("manifest.json"), manifest.dump());
        std::vector<std::string> args = {"create", dir.path("out.psd"), "--manifest", dir.path("manifest.json")};
        // An extra argument containing ".png" is a file in the case's folder and gets its full
        // path; the others, such as --keep-composite, are passed as they stand.
        for (const std::string &e : c.extra) args.push_back(e.find(".png") != std::string::npos ? dir.path(e) : e);
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        for (const std::string &words : c.says) EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
        // A case that expects no words must also not report a change, so a needless render notice
        // fails here even if the picture comes out right.
        if (c.says.empty()) {
            EXPECT_EQ(run.err.find("changed"), std::string::npos) << run.err;
        }
        // An empty composite stands for a refused run: no output file may exist, and there is
        // nothing to export.
        if (c.composite.empty()) {
            EXPECT_FALSE(std::filesystem::exists(dir.path("out.psd")));
            continue;
        }
        EXPECT_EQ(exportComposite(dir, dir.path("out.psd")).samples, c.composite);
    }
}

TEST(StaleComposite, WhatTheSaveCannotKeepIsNotedOncePerKindOrRefusedWhenStrict) {
    // Both rounds use the same manifest and expect the same words; they differ in the exit code
    // and in whether out.psd is written.
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "--strict" : "notes");
        TempDir dir;
        nlohmann::json manifest = takeApart(dir);
        for (auto &layer : manifest["layers"]) {
            // Set on both layers, so that the note has two layers to gather into one line.
            layer["mask"] = {{"left", 0}, {"top", 0}, {"width", 1}, {"height", 1}, {"defaultColor", 255}};
            // A key that is misspelt on purpose, to be listed as unknown once for each layer.
            layer["nmae"] = "typo";
        }
        // The effects and the fill opacity are on the upper layer only, so their notes must name
        // that layer alone.
        manifest["layers"][1]["effects"] = true;
        manifest["layers"][1]["fillOpacity"] = 100;
        writeFile(dir.path("manifest.json"), manifest.dump());
        // Passing composite.png as IMAGE settles the composite, so no message about it is mixed in
        // with the notes counted below.
        std::vector<std::string> args = {"create", dir.path("out.psd"), "--manifest", dir.path("manifest.json"),
                                         dir.path("composite.png")};
        if (strict) args.push_back("--strict");
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, strict ? 1 : 0) << run.err;
        for (const char *words : {"layer 0 \"Bottom\", layer 1 \"Top\": its mask is not kept",
                                  "layer 1 \"Top\": its effects are not kept",
                                  "layer 1 \"Top\": its fill opacity is not kept",
                                  "keys not known, ignored: layers[0].nmae, layers[1].nmae"})
            EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
        // A strict refusal must leave no output behind, while the plain run saves in spite of its
        // notes.
        EXPECT_EQ(std::filesystem::exists(dir.path("out.psd")), !strict);
        if (!strict) {
            // Six things are lost or ignored (two masks, effects, fill opacity, two unknown keys),
            // but they are grouped by kind into four lines.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 4) << run.err;
        }
    }
}

// Creates the same picture with and without a manifest and compares the two files byte for byte,
// so any difference in the save shows, not just one in the pixels.
TEST(StaleComposite, AManifestWithoutLayersMakesTheFlatSave) {
    TempDir dir;
    TestPng palette;
    palette.width = 2;
    // Colour type 3 is PNG's palette image: the row holds indices into three-byte entries, so 0 is
    // (1, 2, 3) and 1 is (200, 100, 50).
    palette.colourType = 3;
    palette.palette = {1, 2, 3, 200, 100, 50};
    palette.rows = {{0, 1}};
    writePng(dir.path("composite.png"), palette);
    writeFile(dir.path("manifest.json"),
              nlohmann::json{{"width", 2}, {"height", 1}, {"composite", "composite.png"}, {"layers", nlohmann::json::array()}}
                  .dump());
    // Both runs must succeed before the comparison: readFile gives an empty string for a missing
    // file, so two failed runs would compare equal.
    ASSERT_EQ(runTool({"create", dir.path("flat.psd"), dir.path("composite.png")}).exitCode, 0);
    const ToolRun run = runTool({"create", dir.path("out.psd"), "--manifest", dir.path("manifest.json")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile(dir.path("out.psd")), readFile(dir.path("flat.psd")));
}

// Hand-worked: a 1-pixel canvas; bottom grey 200; a group (normal, opacity
// 51 = 0.2) holding a screen layer of 100, and a layer of 0 clipped to it
// with opacity 255; a hidden black layer on top.
//   screen 200, 100: 200 + 100 - 200 x 100 / 255 = 221.57; the clipped black
//   layer covers the group's colour within the group's alpha -> the group is
//   black at alpha 1; at opacity 0.2 over 200: 200 x 0.8 = 160.
TEST(StaleComposite, TheRenderKeepsGroupsClippingAndHiddenLayers) {
    TempDir dir;
    writeRgb(dir.path("bottom.png"), {200, 200, 200});
    writeRgb(dir.path("screen.png"), {100, 100, 100});
    writeRgb(dir.path("black.png"), {0, 0, 0});
    // Listed from the bottom up, so a group starts with its groupEnd record and finishes with
    // groupOpen, which carries the group's name, mode and opacity. The two markers have no
    // picture, hence the null file.
    const nlohmann::json layers = {
        {{"file", "bottom.png"}},
        {{"file", nullptr}, {"kind", "groupEnd"}},
        {{"file", "screen.png"}, {"blendMode", "scrn"}},
        {{"file", "black.png"}, {"clipping", 1}},
        {{"file", nullptr}, {"kind", "groupOpen"}, {"sectionBlendMode", "norm"}, {"opacity", 51}, {"name", "G"}},
        {{"file", "black.png"}, {"hidden", true}},
    };
    // With a null composite the picture has to be rendered, so no checksums are needed here.
    writeFile(dir.path("manifest.json"),
              nlohmann::json{{"width", 1}, {"height", 1}, {"composite", nullptr}, {"layers", layers}}.dump());
    const ToolRun run = runTool({"create", dir.path("out.psd"), "--manifest", dir.path("manifest.json")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Drawing the hidden top layer would give 0, and so would ignoring the group's opacity; 160
    // needs both to be respected.
    EXPECT_EQ(exportComposite(dir, dir.path("out.psd")).samples, (Samples{160, 160, 160}));
}

}  // namespace
}  // namespace tooltest
