// Real-world files made by other programs: each layer as `export --layer N`
// and `layers` give it, against the expectations kept beside the samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "png_test_io.h"
#include "real_world_samples.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The whole string must equal one element of the array; "FLT_SUCCESS" does not match a longer
// status.
bool lists(const json &statuses, const std::string &status) {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

// Compares one written PNG with its reference. The reference must have been read before sizes and
// samples are compared; otherwise two unreadable images could pass as equal.
void expectPixels(const fs::path &samples, const json &layer, const std::string &got, const std::string &what) {
    const PngPixels png = readPng(got);
    EXPECT_EQ(png.kind, layer["pixels"]) << what;
    const PngPixels want = readPng((samples / "expected" / layer["png"].get<std::string>()).string());
    ASSERT_FALSE(want.kind.empty()) << what;
    EXPECT_EQ(png.width, want.width) << what;
    EXPECT_EQ(png.height, want.height) << what;
    EXPECT_EQ(png.samples, want.samples) << what << ": pixels differ";
}

// The expectation may allow several statuses, so the outcome of the run decides which checks
// apply: a success must be allowed and have the right pixels, a failure must name an allowed
// status and leave no file.
void checkLayers(const fs::path &samples, const json &expected) {
    const std::string file = (samples / expected["file"].get<std::string>()).string();
    for (const json &layer : expected["export_layers"]) {
        const std::string index = std::to_string(layer["layer"].get<int>());
        const std::string what = "layer " + index;
        const json &statuses = layer["status"];
        TempDir dir;
        const ToolRun run = runTool({"export", file, dir.path("out.png"), "--layer", index});
        // "empty" is tested first because such a run also exits with 0 but writes no PNG to
        // compare; it prints one line on stderr instead.
        if (lists(statuses, "empty")) {
            EXPECT_EQ(run.exitCode, 0) << what << ": " << run.err;
            EXPECT_TRUE(dir.entries().empty()) << what;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
        } else if (run.exitCode == 0) {
            EXPECT_TRUE(lists(statuses, "FLT_SUCCESS")) << what << " succeeded";
            expectPixels(samples, layer, dir.path("out.png"), what);
        } else {
            EXPECT_EQ(run.exitCode, 1) << what << ": " << run.err;
            EXPECT_TRUE(namesOneOf(run.err, statuses)) << what << ": " << run.err;
            EXPECT_TRUE(dir.entries().empty()) << what;
        }
    }
}

// `layers` on a file whose composite and every layer load: the same layer pixels.
void checkLayersCommand(const fs::path &samples, const json &expected) {
    if (!lists(expected["export"]["status"], "FLT_SUCCESS")) return;
    std::vector<const json *> layers;
    for (const json &layer : expected["export_layers"]) {
        // Indexes the file does not have are left out, so that what remains lines up with the
        // manifest, entry by entry.
        if (lists(layer["status"], "FLT_LAYER_NOT_FOUND")) continue;
        if (!lists(layer["status"], "FLT_SUCCESS") && !lists(layer["status"], "empty")) return;
        if (layer["status"].size() != 1) return;  // the outcome is the implementer's choice
        // The pointers refer into `expected`, which is not changed while they are used.
        layers.push_back(&layer);
    }
    if (layers.empty()) return;
    TempDir dir;
    const std::string out = dir.path("parts");
    const ToolRun run = runTool({"layers", (samples / expected["file"].get<std::string>()).string(), out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json manifest = json::parse(readFile(out + "/manifest.json"));
    // Equal sizes are asserted first, since the loop below indexes both lists with the same i.
    ASSERT_EQ(manifest["layers"].size(), layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        const json &entry = manifest["layers"][i];
        const std::string what = "layers, layer " + std::to_string(i);
        EXPECT_EQ(entry["index"], i);
        if (lists((*layers[i])["status"], "empty")) {
            EXPECT_TRUE(entry["file"].is_null()) << what;
            continue;
        }
        ASSERT_TRUE(entry["file"].is_string()) << what;
        expectPixels(samples, *layers[i], out + "/" + entry["file"].get<std::string>(), what);
    }
}

// The fixture has loaded the expectations by now, or skipped the test. A failed ASSERT inside a
// helper ends just that helper, so the remaining samples are still checked.
TEST_F(RealWorldSamples, EveryLayerMeetsTheExpectations) {
    for (const auto &[name, expected] : expectations) {
        SCOPED_TRACE(name);
        checkLayers(samples, expected);
        checkLayersCommand(samples, expected);
    }
}

}  // namespace
}  // namespace tooltest
