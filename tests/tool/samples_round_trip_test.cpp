// Real-world layered files taken apart with `layers` and put together again
// with `create --manifest`: every layer the loader reads comes back with the
// same pixels, alpha and place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "png_test_io.h"
#include "real_world_samples.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST_F(RealWorldSamples, LayersThenCreateFromTheManifestKeepsTheLayers) {
    int rebuilt = 0;
    for (const auto &entry : fs::directory_iterator(samples)) {
        if (entry.path().extension() != ".psd") continue;
        const std::string file = entry.path().string();
        SCOPED_TRACE(entry.path().filename().string());
        TempDir dir;
        // Files whose layers the loader refuses (modes, depths) are not taken apart.
        if (runTool({"layers", file, dir.path("parts")}).exitCode != 0) continue;
        const ToolRun create = runTool({"create", dir.path("again.psd"), "--manifest", dir.path("parts/manifest.json")});
        ASSERT_EQ(create.exitCode, 0) << create.err;
        std::ifstream in(dir.path("parts/manifest.json"));
        const json manifest = json::parse(in);
        for (const json &layer : manifest["layers"]) {
            const std::string index = std::to_string(layer["index"].get<int>());
            const ToolRun placed = runTool({"info", dir.path("again.psd"), "--layer", index, "--json"});
            const json got = json::parse(placed.out);
            EXPECT_EQ(got["Layer"]["left"], layer["left"]) << "layer " << index;
            EXPECT_EQ(got["Layer"]["top"], layer["top"]) << "layer " << index;
            if (layer["file"].is_null()) continue;
            const ToolRun back = runTool({"export", dir.path("again.psd"), dir.path("back.png"), "--layer", index});
            ASSERT_EQ(back.exitCode, 0) << back.err;
            const PngPixels original = readPng(dir.path("parts/" + layer["file"].get<std::string>()));
            const PngPixels rebuiltLayer = readPng(dir.path("back.png"));
            EXPECT_EQ(rebuiltLayer.kind, original.kind) << "layer " << index;
            EXPECT_EQ(rebuiltLayer.samples, original.samples) << "layer " << index;
        }
        ++rebuilt;
    }
    EXPECT_GT(rebuilt, 5);
}

}  // namespace
}  // namespace tooltest
