// `export --layer N` and `layers`: every document kind a layer comes from, its
// alpha, empty layers, refusals, and the folder `layers` writes.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "png_test_io.h"
#include "support/psd_writer.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

using psdtest::Bytes;
using psdtest::PsdSpec;
using psdtest::TempFile;

// "crc32:xxxxxxxx" of a file's bytes, as the manifest keeps it.
std::string crcText(const std::string &path) {
    const std::string bytes = readFile(path);
    // "crc32:", 8 digits and the terminating null take 15 bytes. The digits are lower case and
    // padded with zeros, since the tests compare this text with the manifest's as a string; an
    // empty file gives crc32:00000000.
    char text[16];
    std::snprintf(text, sizeof text, "crc32:%08lx",
                  crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
    return text;
}

// The value wraps at 256: sample(3, 1) is 200 + 13 + 50 = 263, stored as 7. At the same i,
// channels -1 to 3 differ by 40 to 160, so no two are equal and a swapped channel shows up. The i
// % 4 term follows the column of the 4-pixel-wide layer.
uint8_t sample(int16_t id, size_t i) { return static_cast<uint8_t>(40 * (id + 2) + 13 * i + (i % 4) * 50); }

// A layer at (left 2, top 1) of 4 x 3 pixels, channels `ids`; 16-bit documents
// store two bytes a sample, the low byte never the high one.
psdtest::Layer layerOf(const std::vector<int16_t> &ids, uint16_t compression, int16_t depth, const std::string &key) {
    psdtest::Layer layer;
    // The bottom and right edges are exclusive: 4 - 1 = 3 rows and 6 - 2 = 4 columns, which is
    // where the 12 samples a channel come from.
    layer.top = 1, layer.left = 2, layer.bottom = 4, layer.right = 6;
    layer.blendKey = key;
    // Opacity, clipping and name come back in the manifest that the layers test compares, so
    // changing them here means changing the expected JSON there.
    layer.opacity = 200;
    layer.clipping = 1;
    layer.name = "L";
    for (int16_t id : ids) {
        Bytes plane;
        for (size_t i = 0; i < 12; ++i) {
            plane.push_back(sample(id, i));
            // The high byte goes first and the low byte is its complement: 80 is followed by 175.
            // Code that picked the wrong byte would give visibly different pixels.
            if (depth == 16) plane.push_back(static_cast<uint8_t>(~sample(id, i)));
        }
        layer.channels.push_back({id, plane, compression, std::nullopt});
    }
    return layer;
}

// channels is the document's own count and can exceed colourIds, as in "rgb+alpha", where 4
// channels go with three colour ids. pngKind and pamTuple describe an exported layer, which has
// alpha even if the document has none.
struct Document {
    const char *name;
    int16_t mode, depth, channels;
    std::vector<int16_t> colourIds;
    const char *pngKind, *pamTuple;
};

const std::vector<Document> &documents() {
    // Tests pick entries by position, [0] for 8-bit grey and [2] for plain RGB, so new kinds
    // belong at the end. The list is built once and outlives every reference to it.
    static const std::vector<Document> list{
        {"grey8", 1, 8, 1, {0}, "LA", "GRAYSCALE_ALPHA"},
        {"grey16", 1, 16, 1, {0}, "LA", "GRAYSCALE_ALPHA"},
        {"rgb", 3, 8, 3, {0, 1, 2}, "RGBA", "RGB_ALPHA"},
        {"rgb+alpha", 3, 8, 4, {0, 1, 2}, "RGBA", "RGB_ALPHA"},
        {"cmyk", 4, 8, 4, {0, 1, 2, 3}, "RGBA", "RGB_ALPHA"},
    };
    return list;
}

// Layer 0: transparency and colour, raw; layer 1: colour only, run-length
// (16-bit: raw); layer 2: an empty rectangle.
PsdSpec documentSpec(const Document &d) {
    PsdSpec spec = psdtest::headerSpec({d.mode, d.depth, d.channels, 8, 6});
    // The composite is one flat value, 99, so its pixels cannot pass for a layer's. Each plane
    // holds 8 x 6 samples of one or two bytes.
    spec.planes.assign(d.channels, Bytes(8 * 6 * (d.depth / 8), 99));
    // Id -1 is the transparency channel. It comes first, so in layer 0 channels[1] is the first
    // colour channel; the tests that damage one channel rely on that.
    std::vector<int16_t> withAlpha{-1};
    withAlpha.insert(withAlpha.end(), d.colourIds.begin(), d.colourIds.end());
    spec.layers.push_back(layerOf(withAlpha, 0, d.depth, "norm"));
    spec.layers.push_back(layerOf(d.colourIds, d.depth == 16 ? 0 : 1, d.depth, "mul "));
    psdtest::Layer empty = layerOf({}, 0, d.depth, "norm");
    // Top and bottom are both 1, so the height is 0 while the width stays 4. The manifest test
    // expects exactly that pair.
    empty.bottom = empty.top;
    spec.layers.push_back(empty);
    return spec;
}

// The samples an export of layer `index` must give, per pixel colour then alpha.
std::vector<uint16_t> expectedPixels(const Document &d, bool alpha) {
    // One expectation serves both depths, because the high byte of a 16-bit sample is the same
    // value that the 8-bit document stores.
    std::vector<uint16_t> out;
    for (size_t i = 0; i < 12; ++i) {
        if (d.mode == 1) {
            out.push_back(sample(0, i));
        } else if (d.mode == 3) {
            for (int16_t id : {0, 1, 2}) out.push_back(sample(id, i));
        } else {  // stored CMYK samples are inverted: colour = stored ink + stored black - 255
            // For i = 0 the first colour is 80 + 200 - 255 = 25. For i = 1 it is 143 + 7 - 255,
            // below zero, so it is clamped to 0. The sum is made in int, and the clamp has to come
            // before the cast, which would otherwise wrap the negative value.
            for (int16_t id : {0, 1, 2}) out.push_back(static_cast<uint16_t>(std::max(0, sample(id, i) + sample(3, i) - 255)));
        }
        // A layer without a transparency channel comes out fully opaque.
        out.push_back(alpha ? sample(-1, i) : 255);
    }
    return out;
}

// The samples of a PAM file, after checking its tuple type.
std::vector<uint16_t> pamSamples(const std::string &bytes, const std::string &tuple) {
    const size_t end = bytes.find("ENDHDR\n");
    // An empty result cannot equal the 12 pixels a caller expects, so a missing header still fails
    // the test.
    if (end == std::string::npos) return {};
    EXPECT_NE(bytes.substr(0, end).find("TUPLTYPE " + tuple + "\n"), std::string::npos) << bytes.substr(0, end);
    // The maximum is 255 even for the 16-bit grey document: layers are exported with one byte a
    // sample, which is why the loop below takes single bytes.
    EXPECT_NE(bytes.substr(0, end).find("MAXVAL 255\n"), std::string::npos);
    std::vector<uint16_t> samples;
    for (size_t i = end + 7; i < bytes.size(); ++i) samples.push_back(static_cast<uint8_t>(bytes[i]));
    return samples;
}

// Counts line ends, so a last line without one is not counted, and a result of 1 means one
// complete line.
int lineCount(const std::string &text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(LayerExport, EveryDocumentKindGivesItsLayerWithAlpha) {
    for (const Document &d : documents()) {
        const TempFile psd(psdtest::buildPsd(documentSpec(d)));
        // Layer 0 brings its own transparency and layer 1 has none, hence the layer == 0 passed as
        // the alpha flag below.
        for (int layer : {0, 1}) {
            SCOPED_TRACE(std::string(d.name) + " layer " + std::to_string(layer));
            TempDir dir;
            const ToolRun run = runTool({"export", psd.path(), dir.path("out.png"), "--layer", std::to_string(layer)});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            // A successful export must be silent, unlike the export of an empty layer, which also
            // exits with 0 but prints a notice.
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.png"});
            const PngPixels png = readPng(dir.path("out.png"));
            EXPECT_EQ(png.kind, d.pngKind);
            EXPECT_EQ(png.width, 4);
            EXPECT_EQ(png.height, 3);
            EXPECT_EQ(png.samples, expectedPixels(d, layer == 0));

            const ToolRun pam = runTool({"export", psd.path(), dir.path("out.pam"), "--layer", std::to_string(layer)});
            ASSERT_EQ(pam.exitCode, 0) << pam.err;
            EXPECT_EQ(pamSamples(readFile(dir.path("out.pam")), d.pamTuple), expectedPixels(d, layer == 0));
            // The joined form --layer=N is used here and the separate form above, so both
            // spellings have to select the same layer.
            const ToolRun toStdout = runTool({"export", psd.path(), "-", "--layer=" + std::to_string(layer)});
            ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
            EXPECT_EQ(toStdout.out, readFile(dir.path("out.pam")));
        }
    }
}

TEST(LayerExport, EmptyLayerWritesNothingAndSaysSo) {
    const TempFile psd(psdtest::buildPsd(documentSpec(documents()[2])));
    for (const char *out : {"out.png", "out.pam"}) {
        TempDir dir;
        const ToolRun run = runTool({"export", psd.path(), dir.path(out), "--layer", "2"});
        // An empty layer is not an error: the exit code is 0, and the single line on stderr is
        // what tells the user why there is no file.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(psd.path()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("empty"), std::string::npos) << run.err;
        EXPECT_TRUE(dir.entries().empty());
    }
    // On standard output not even a PAM header may appear.
    const ToolRun toStdout = runTool({"export", psd.path(), "-", "--layer", "2"});
    EXPECT_EQ(toStdout.exitCode, 0);
    EXPECT_EQ(toStdout.out, "");
}

TEST(LayerExport, RefusalsNameTheFileAndTheStatus) {
    PsdSpec flat;
    flat.width = 4;
    flat.height = 2;
    flat.planes.assign(3, Bytes(8, 5));
    // The grey document has one 8-bit channel, which suits indexed mode as well. With a colour
    // table of 256 x 3 bytes added and the layers kept, the mode is the one thing left to refuse.
    PsdSpec indexed = documentSpec(documents()[0]);
    indexed.mode = 2;
    indexed.colorModeData = Bytes(768, 7);
    PsdSpec packedOddly = documentSpec(documents()[2]);
    // Just layer 1 is changed, so the case that uses this document has to ask for that layer.
    packedOddly.layers[1].channels[0].compression = 3;

    struct Case {
        const char *name;
        PsdSpec spec;
        std::vector<std::string> layerArgs;
        const char *status;
    };
    const PsdSpec rgb = documentSpec(documents()[2]);
    // The three layers are 0 to 2, so 3 is just past the end. A separate "-1" must be read as the
    // option's value and not as another option. A document with no layers at all gets a different
    // status from one that lacks the requested layer.
    for (const Case &c : {Case{"past the last", rgb, {"--layer", "3"}, "FLT_LAYER_NOT_FOUND (-800)"},
                          Case{"minus one", rgb, {"--layer", "-1"}, "FLT_LAYER_NOT_FOUND (-800)"},
                          Case{"minus one joined", rgb, {"--layer=-1"}, "FLT_LAYER_NOT_FOUND (-800)"},
                          Case{"no layers", flat, {"--layer", "0"}, "FLT_INVALID_PARAMETER (-13)"},
                          Case{"indexed", indexed, {"--layer", "0"}, "FLT_INVALID_FORMAT (-9)"},
                          Case{"compression 3", packedOddly, {"--layer", "1"}, "FLT_UNSUPPORTED_COMPRESSION (-15)"}}) {
        SCOPED_TRACE(c.name);
        const TempFile psd(psdtest::buildPsd(c.spec));
        for (const char *out : {"out.png", "out.pam"}) {
            TempDir dir;
            std::vector<std::string> args{"export", psd.path(), dir.path(out)};
            args.insert(args.end(), c.layerArgs.begin(), c.layerArgs.end());
            const ToolRun run = runTool(args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(lineCount(run.err), 1) << run.err;
            // The prefix pins the source path, the status name and its code in that order; the
            // wording after them is free.
            EXPECT_EQ(run.err.rfind("psdtool: " + psd.path() + ": " + c.status + ": ", 0), 0u) << run.err;
            EXPECT_TRUE(dir.entries().empty());
        }
    }
}

// A layer is exported with alpha, which none of these three Netpbm formats can hold. The export
// has to fail rather than drop it.
TEST(LayerExport, FormatsWithoutAlphaAreRefused) {
    const TempFile psd(psdtest::buildPsd(documentSpec(documents()[2])));
    for (const char *out : {"out.ppm", "out.pgm", "out.pbm"}) {
        TempDir dir;
        const ToolRun run = runTool({"export", psd.path(), dir.path(out), "--layer", "0"});
        EXPECT_EQ(run.exitCode, 1) << out;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_TRUE(dir.entries().empty()) << out;
    }
}

TEST(LayersCommand, WritesEveryLayerAndTheManifest) {
    for (const Document &d : documents()) {
        SCOPED_TRACE(d.name);
        const TempFile psd(psdtest::buildPsd(documentSpec(d)));
        TempDir dir;
        // The folder does not exist yet; the command has to create it.
        const std::string out = dir.path("parts");
        const ToolRun run = runTool({"layers", psd.path(), out});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(lineCount(run.out), 3) << run.out;  // one a layer
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"parts"});

        const nlohmann::json manifest = nlohmann::json::parse(readFile(out + "/manifest.json"));
        // The checksums are worked out from the files the run has just written, so a manifest that
        // describes other bytes than those on disk fails the comparison.
        const nlohmann::json layer0 = {
            {"index", 0},     {"file", "layer-000.png"}, {"checksum", crcText(out + "/layer-000.png")},
            {"name", "L"},    {"hidden", false},         {"flags", 0},
            {"kind", "layer"}, {"sectionBlendMode", nullptr}, {"left", 2},
            {"top", 1},       {"width", 4},              {"height", 3},
            {"opacity", 200}, {"fillOpacity", 255},      {"clipping", 1},
            {"blendMode", "norm"}, {"mask", nullptr},    {"effects", false},
            {"type", false},  {"vectorMask", false}};
        // Layer 1 differs from layer 0 in these four values alone; its missing transparency
        // channel leaves no trace in the manifest.
        nlohmann::json layer1 = layer0;
        layer1["index"] = 1;
        layer1["file"] = "layer-001.png";
        layer1["checksum"] = crcText(out + "/layer-001.png");
        layer1["blendMode"] = "mul ";
        // Copied from layer 0, so the blend mode is "norm" and the width 4. An empty layer has
        // neither file nor checksum, and both keys stay in place as null.
        nlohmann::json layer2 = layer0;  // empty: its look as stored, its size kept
        layer2["index"] = 2;
        layer2["file"] = nullptr;
        layer2["checksum"] = nullptr;
        layer2["height"] = 0;
        // CMYK is counted as the RGB it is converted to: 8 x 4 - 8 = 24. The other kinds keep
        // depth times channels, so 16-bit grey gives 16 and RGB with alpha 32.
        const nlohmann::json expected = {{"source", psd.path()},
                                         {"width", 8},
                                         {"height", 6},
                                         {"bitsPerPixel", d.depth * d.channels - (d.mode == 4 ? 8 : 0)},
                                         {"composite", "composite.png"},
                                         {"compositeChecksum", crcText(out + "/composite.png")},
                                         {"compositeStored", true},
                                         {"layers", {layer0, layer1, layer2}}};
        // The whole object is compared, so an unexpected key, such as an error entry, fails the
        // test as surely as a wrong value.
        EXPECT_EQ(manifest, expected) << manifest.dump(2);

        std::vector<std::string> files;
        for (const auto &entry : std::filesystem::directory_iterator(out)) files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        // There is no layer-002.png, because the third layer is empty.
        EXPECT_EQ(files, (std::vector<std::string>{"composite.png", "layer-000.png", "layer-001.png", "manifest.json"}));
        EXPECT_EQ(readPng(out + "/layer-000.png").samples, expectedPixels(d, true));
        EXPECT_EQ(readPng(out + "/layer-001.png").samples, expectedPixels(d, false));
        EXPECT_EQ(readPng(out + "/composite.png").width, 8);
    }
}

TEST(LayersCommand, ARelativeSourceIsSeenFromTheManifest) {
    const TempFile psd(psdtest::buildPsd(documentSpec(documents()[0])));
    TempDir dir;
    // The path is relative to the test's working directory, while the manifest lies two folders
    // deep elsewhere. Copying the argument unchanged into the manifest would therefore point to
    // the wrong place.
    const std::string relative = std::filesystem::relative(psd.path()).string();
    ASSERT_FALSE(std::filesystem::path(relative).is_absolute());
    const ToolRun run = runTool({"layers", relative, dir.path("a/b")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json manifest = nlohmann::json::parse(readFile(dir.path("a/b/manifest.json")));
    const std::filesystem::path source = manifest["source"].get<std::string>();
    EXPECT_FALSE(source.is_absolute()) << source;
    // The source is resolved from the manifest's own folder. equivalent asks whether both paths
    // reach the same file, so extra ".." steps or links in the text do not matter.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(dir.path("a/b")) / source, psd.path())) << source;
}

std::vector<std::string> folderEntries(const std::string &dir) {
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a list.
    std::sort(files.begin(), files.end());
    return files;
}

// A failing layer is named on stderr and recorded in the manifest; every other
// layer is still written, and the run ends with a summary and exit 1.
TEST(LayersCommand, AFailingLayerIsRecordedAndTheOthersAreWritten) {
    PsdSpec spec = documentSpec(documents()[2]);
    // Channel 0 is the transparency, so this marks the first colour channel. Layers 1 and 2 stay
    // readable.
    spec.layers[0].channels[1].compression = 3;
    const TempFile psd(psdtest::buildPsd(spec));
    TempDir dir;
    const ToolRun run = runTool({"layers", psd.path(), dir.path("parts")});
    EXPECT_EQ(run.exitCode, 1);
    // One line for the failed layer and one for the summary; the empty layer 2 adds none.
    ASSERT_EQ(lineCount(run.err), 2) << run.err;
    // The same words must appear at the end of the stderr line and as the manifest's reason, so
    // they are kept in one place.
    const std::string words = "layer 0 is ZIP-compressed, which is not read; re-save it with RLE or no compression";
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              "psdtool: " + psd.path() + " (layer 0): FLT_UNSUPPORTED_COMPRESSION (-15): " +
                  "the image data or a layer channel uses an unsupported compression: " + words);
    EXPECT_NE(run.err.find(psd.path() + ": 1 of 3 layers failed"), std::string::npos) << run.err;
    EXPECT_EQ(folderEntries(dir.path("parts")),
              (std::vector<std::string>{"composite.png", "layer-001.png", "manifest.json"}));
    const nlohmann::json manifest = nlohmann::json::parse(readFile(dir.path("parts/manifest.json")));
    const nlohmann::json &failed = manifest["layers"][0];
    EXPECT_TRUE(failed["file"].is_null());
    // The entry keeps its place in the list with a null file, so the indexes of the later layers
    // do not shift.
    EXPECT_EQ(failed["error"], (nlohmann::json{{"status", "FLT_UNSUPPORTED_COMPRESSION"}, {"code", -15}, {"reason", words}}));
    EXPECT_EQ(manifest["layers"][1]["file"], "layer-001.png");
    EXPECT_FALSE(manifest["layers"][1].contains("error"));

    // Such a manifest does not describe the document whole: create refuses it, naming the entry.
    const ToolRun create = runTool({"create", dir.path("back.psd"), "--manifest", dir.path("parts/manifest.json")});
    EXPECT_EQ(create.exitCode, 1);
    EXPECT_NE(create.err.find("it records failures (layers[0])"), std::string::npos) << create.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path("back.psd")));
}

// A second run into the same folder: the first run's manifest is gone before
// anything is replaced, the files it listed that this document does not write
// go, and nothing else in the folder is touched.
TEST(LayersCommand, ARunIntoAUsedFolderLeavesNothingOfTheEarlierDocument) {
    const TempFile first(psdtest::buildPsd(documentSpec(documents()[2])));
    PsdSpec failing = documentSpec(documents()[2]);
    failing.layers[0].channels[1].compression = 3;
    // Dropping the empty layer leaves two, so the count at the end tells the second run's manifest
    // from the first's three entries.
    failing.layers.pop_back();
    const TempFile second(psdtest::buildPsd(failing));
    TempDir dir;
    const std::string parts = dir.path("parts");
    ASSERT_EQ(runTool({"layers", first.path(), parts}).exitCode, 0);
    writeFile(parts + "/notes.txt", std::string("mine"));
    // The name looks like one the command would write, but the first manifest does not list it. It
    // must survive, which shows that cleaning up goes by the manifest and not by a name pattern.
    writeFile(parts + "/layer-077.png", std::string("not listed"));

    EXPECT_EQ(runTool({"layers", second.path(), parts}).exitCode, 1);
    // layer-000.png from the first run is gone, since layer 0 fails in the second document and
    // nothing replaces it. Left in place, it would pass for a part of the new document.
    EXPECT_EQ(folderEntries(parts), (std::vector<std::string>{"composite.png", "layer-001.png", "layer-077.png",
                                                              "manifest.json", "notes.txt"}));
    const nlohmann::json manifest = nlohmann::json::parse(readFile(parts + "/manifest.json"));
    EXPECT_EQ(manifest["source"], second.path());
    EXPECT_EQ(manifest["layers"].size(), 2u);
}

// Resource 1057 says whether the composite is a real merged image; the
// manifest passes it on, and a file without it counts as having one.
// 16-bit RGB and CMYK: the composite is refused as before, yet every layer
// exports from its samples' high bytes, as the 8-bit document's layers do.
TEST(LayersCommand, SixteenBitColourDocumentsGiveTheirLayersByHighByte) {
    // These two are kept out of documents(), because the tests that walk that list expect the
    // composite to be written and the run to succeed.
    static const std::vector<Document> wide{{"rgb16", 3, 16, 3, {0, 1, 2}, "RGBA", "RGB_ALPHA"},
                                            {"cmyk16", 4, 16, 4, {0, 1, 2, 3}, "RGBA", "RGB_ALPHA"}};
    // status (code): words, one for each of `wide`
    const std::vector<std::string> compositeFailures{
        "FLT_UNSUPPORTED_BITS_PER_PIXEL (-27): bits per pixel not supported (e.g. 16-bit colour): "
        "16-bit RGB (48 bits per pixel)",
        "FLT_UNSUPPORTED_MODE (-12): colour mode not supported: 16-bit CMYK"};
    // k pairs each document with its message, so the two lists must keep the same order and
    // length.
    for (size_t k = 0; k < wide.size(); ++k) {
        const Document &d = wide[k];
        SCOPED_TRACE(d.name);
        const TempFile psd(psdtest::buildPsd(documentSpec(d)));
        TempDir dir;
        const std::string out = dir.path("parts");
        const ToolRun run = runTool({"layers", psd.path(), out});
        // A failed composite alone makes the exit code 1, even though both layers with pixels are
        // written.
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(lineCount(run.err), 2) << run.err;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                  "psdtool: " + psd.path() + " (composite): " + compositeFailures[k]);
        EXPECT_NE(run.err.find(psd.path() + ": the composite failed"), std::string::npos) << run.err;
        // The refused composite leaves no file, and its manifest entry is null with the reason in
        // a separate compositeError object.
        EXPECT_EQ(folderEntries(out), (std::vector<std::string>{"layer-000.png", "layer-001.png", "manifest.json"}));
        const nlohmann::json manifest = nlohmann::json::parse(readFile(out + "/manifest.json"));
        EXPECT_TRUE(manifest["composite"].is_null());
        EXPECT_EQ(manifest["compositeError"]["code"], d.mode == 4 ? -12 : -27);
        ASSERT_EQ(manifest["layers"].size(), 3u);
        EXPECT_EQ(manifest["layers"][0]["name"], "L");
        EXPECT_EQ(manifest["layers"][1]["blendMode"], "mul ");
        EXPECT_EQ(manifest["layers"][1]["opacity"], 200);
        EXPECT_EQ(readPng(out + "/layer-000.png").samples, expectedPixels(d, true));
        EXPECT_EQ(readPng(out + "/layer-001.png").samples, expectedPixels(d, false));

        for (int layer : {0, 1}) {
            // The second pass writes over the one.png of the first, so a successful export
            // replaces an existing file.
            const ToolRun one = runTool({"export", psd.path(), dir.path("one.png"), "--layer", std::to_string(layer)});
            ASSERT_EQ(one.exitCode, 0) << one.err;
            EXPECT_EQ(readPng(dir.path("one.png")).samples, expectedPixels(d, layer == 0)) << "layer " << layer;
        }
        // info lists the layers; whether it refuses the document is the probe's to say.
        const ToolRun info = runTool({"info", psd.path(), "--layers", "--json"});
        const nlohmann::json described = nlohmann::json::parse(info.out);
        ASSERT_EQ(described["Layers"].size(), 3u) << info.out;
        EXPECT_EQ(described["Layers"][1]["blendMode"], "mul ");
        EXPECT_EQ(described["Layers"][0]["width"], 4);
    }
}

TEST(LayersCommand, TheManifestSaysWhetherTheCompositeIsStored) {
    struct Case {
        const char *name;
        // No value means that the resource is left out of the file, which is a different case from
        // a stored 0.
        std::optional<uint8_t> hasRealMergedData;
        bool stored;
    };
    for (const Case &c : {Case{"none", std::nullopt, true}, Case{"real", uint8_t{1}, true},
                          Case{"not real", uint8_t{0}, false}}) {
        SCOPED_TRACE(c.name);
        PsdSpec spec = documentSpec(documents()[2]);
        if (c.hasRealMergedData) {
            // Version 1, the flag, two empty Unicode names, file version 1.
            const Bytes versionInfo = {0, 0, 0, 1, *c.hasRealMergedData, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
            psdtest::ImageResource resource;
            resource.id = 1057;
            resource.data = versionInfo;
            spec.resources.push_back(resource);
        }
        const TempFile psd(psdtest::buildPsd(spec));
        TempDir dir;
        // The exit code is 0 in all three cases: a composite marked as not real is still exported,
        // and the manifest alone reports it.
        ASSERT_EQ(runTool({"layers", psd.path(), dir.path("parts")}).exitCode, 0);
        EXPECT_EQ(nlohmann::json::parse(readFile(dir.path("parts/manifest.json")))["compositeStored"], c.stored);
    }
}

TEST(LayersCommand, AFileWithoutLayersGivesAnEmptyList) {
    PsdSpec flat;
    // Width and height keep the defaults of PsdSpec, so one byte a plane has to be enough for
    // them.
    flat.planes.assign(3, Bytes(1, 5));
    const TempFile noLayers(psdtest::buildPsd(flat));
    TempDir other;
    const ToolRun flatRun = runTool({"layers", noLayers.path(), other.path("parts")});
    EXPECT_EQ(flatRun.exitCode, 0) << flatRun.err;
    const nlohmann::json manifest = nlohmann::json::parse(readFile(other.path("parts/manifest.json")));
    // The list must be present as an empty array; in this JSON library a null or missing entry
    // does not compare equal to it.
    EXPECT_EQ(manifest["layers"], nlohmann::json::array());
}

}  // namespace
}  // namespace tooltest
