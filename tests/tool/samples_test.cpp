// Real-world files made by other programs: for each one, what `info` and
// `export` must say, from the expectations kept beside the samples.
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

// These fields are compared whatever the status is, so a failed probe must report them too, with
// the values its expectation gives.
constexpr const char *kProbeFields[] = {"Format", "Width", "Height", "BitsPerPixel", "SizeInMemory",
                                        "XResolution", "YResolution", "LayerCount", "RunLength"};

// Serves both the whole file and a single layer. The numeric code is compared only when the
// expectation gives one; the status is compared in either case.
void expectProbe(const json &expected, const json &got, const std::string &what) {
    EXPECT_EQ(got["status"], expected["status"]) << what;
    if (expected.contains("code")) {
        EXPECT_EQ(got["code"], expected["code"]) << what;
    }
    for (const char *field : kProbeFields) EXPECT_EQ(got[field], expected[field]) << what << " " << field;
}

std::vector<uint16_t> asExpectedSamples(const PngPixels &png) {
    return png.samples;  // palette already expanded, 1-bit grey as 0/255
}

void checkSample(const fs::path &samples, const json &expected) {
    const std::string file = (samples / expected["file"].get<std::string>()).string();

    const ToolRun info = runTool({"info", file, "--json"});
    // Parsed before the exit code is looked at: with --json, `info` must print a valid object even
    // when the probe fails and it exits with 1.
    const json probe = json::parse(info.out);
    expectProbe(expected["info"], probe, "info");
    EXPECT_EQ(info.exitCode, expected["info"]["status"] == "FLT_SUCCESS" ? 0 : 1) << info.err;

    for (const json &layer : expected["info_layers"]) {
        const std::string index = std::to_string(layer["layer"].get<int>());
        const ToolRun run = runTool({"info", file, "--layer", index, "--json"});
        const json got = json::parse(run.out);
        expectProbe(layer, got, "layer " + index);
        // Ends the check of this sample when it fails, the export included, because the lines
        // below read inside "Layer".
        ASSERT_TRUE(got.contains("Layer")) << index;
        // An expectation without "left" means that the layer has no description, and the tool must
        // then say so with a false "described".
        EXPECT_EQ(got["Layer"]["described"], layer.contains("left")) << "layer " << index;
        if (layer.contains("left")) {
            EXPECT_EQ(got["Layer"]["left"], layer["left"]) << "layer " << index;
            EXPECT_EQ(got["Layer"]["top"], layer["top"]) << "layer " << index;
        }
    }

    TempDir dir;
    const ToolRun run = runTool({"export", file, dir.path("out.png"), "--as-stored"});
    const json &exportExpected = expected["export"];
    const auto &statuses = exportExpected["status"];
    // Where the expectation allows both success and a failure, either is accepted, so the checks
    // follow what the run did. Pixel kind and reference image are optional, and a success without
    // them is checked by status alone.
    if (run.exitCode == 0) {
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), "FLT_SUCCESS"), statuses.end()) << "export succeeded";
        const PngPixels got = readPng(dir.path("out.png"));
        if (exportExpected.contains("pixels")) {
            EXPECT_EQ(got.kind, exportExpected["pixels"]);
        }
        if (exportExpected.contains("png")) {
            const PngPixels want = readPng((samples / "expected" / exportExpected["png"].get<std::string>()).string());
            ASSERT_FALSE(want.kind.empty());
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
            EXPECT_EQ(asExpectedSamples(got), want.samples) << "pixels differ";
        }
    } else {
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(namesOneOf(run.err, statuses)) << run.err;
        // The folder was made for this export alone, so any entry in it would be output left
        // behind by the failed run.
        EXPECT_TRUE(dir.entries().empty());
    }
}

// The trace adds the expectation's file name to each failure, which the messages inside
// checkSample do not give.
TEST_F(RealWorldSamples, ProbeAndExportMeetTheExpectations) {
    for (const auto &[name, expected] : expectations) {
        SCOPED_TRACE(name);
        checkSample(samples, expected);
    }
}

}  // namespace
}  // namespace tooltest
