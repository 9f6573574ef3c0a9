// The probe on real files made by other programs, against their recorded
// descriptions (composite and each layer chosen in turn).
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "probe_harness.h"
#include "support/host_checks.h"

namespace psdtest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The probe over a zeroed record, as the host hands it in.
ProbeResult probeSample(const fs::path &path, const json &layerIndex) {
    // The inner scope closes the stream as soon as the bytes are read. A file that cannot be
    // opened raises no error here: it leaves bytes empty, and the probe then runs on an empty
    // file.
    Bytes bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ProbeResult result;
    OpenFile file(bytes);
    // The two outputs start differently on purpose. The info record is zeroed whole, while the
    // layer record gets a known pattern, so that a later comparison can tell whether the probe
    // wrote to it.
    std::memset(&result.info, 0, sizeof result.info);
    result.layer = patternLayerInfo();
    LoadRequest load{};
    load.Layer = &result.layer;
    if (!layerIndex.is_null()) load.LayerIndex = layerIndex.get<int32_t>();
    // A null index stands for the composite: no LoadRequest is passed at all, so the probe has no
    // route to result.layer. With an index, load carries both the index and the record to fill.
    InfoRequest request{file.handle(), &result.info, layerIndex.is_null() ? nullptr : &load};
    result.status = fltInfo(&request);
    return result;
}

// Turns a recorded status name into its code, since the JSON keeps names rather than numbers. A
// name outside the table gives 0.
int32_t statusNamed(const std::string &name) {
    static const std::map<std::string, int32_t> codes = {
        {"FLT_SUCCESS", FLT_SUCCESS},           {"FLT_NO_MEMORY", FLT_NO_MEMORY},
        {"FLT_READ_FAILED", FLT_READ_FAILED},   {"FLT_INVALID_FORMAT", FLT_INVALID_FORMAT},
        {"FLT_UNSUPPORTED_MODE", FLT_UNSUPPORTED_MODE},
    };
    auto found = codes.find(name);
    return found == codes.end() ? 0 : found->second;
}

void expectDescription(const ProbeResult &result, const json &want, const std::string &context) {
    SCOPED_TRACE(context);
    const ImageFileInfo &info = result.info;
    EXPECT_EQ(result.status, statusNamed(want["status"].get<std::string>()));
    EXPECT_EQ(info.Format, want["Format"].get<uint32_t>());
    EXPECT_EQ(info.Width, want["Width"].get<int32_t>());
    EXPECT_EQ(info.Height, want["Height"].get<int32_t>());
    EXPECT_EQ(info.BitsPerPixel, want["BitsPerPixel"].get<int32_t>());
    EXPECT_EQ(info.SizeInMemory, want["SizeInMemory"].get<uint32_t>());
    // Only whether the text is exactly "Run Length" is compared, because the recording keeps a
    // flag and not the string.
    EXPECT_EQ(std::strcmp(info.Compression, "Run Length") == 0, want["RunLength"].get<bool>());
    EXPECT_EQ(info.XResolution, want["XResolution"].get<int32_t>());
    EXPECT_EQ(info.YResolution, want["YResolution"].get<int32_t>());
    EXPECT_EQ(info.LayerCount, want["LayerCount"].get<uint32_t>());
    // The recording has "left" only where the layer's place was filled in. Without it the record
    // must still match a fresh pattern byte for byte, so even a write of zeros fails.
    if (want.contains("left")) {
        EXPECT_EQ(result.layer.left, want["left"].get<int32_t>());
        EXPECT_EQ(result.layer.top, want["top"].get<int32_t>());
    } else {
        LayerInfo untouched = patternLayerInfo();
        EXPECT_EQ(0, std::memcmp(&result.layer, &untouched, sizeof untouched)) << "LayerInfo written";
    }
}

TEST(ProbeSamples, RecordedDescriptions) {
    const fs::path samples = PSD_SAMPLES_DIR;
    if (!fs::is_directory(samples / "expected")) GTEST_SKIP() << "no sample files at " << samples;
    LedgerGuard ledger;
    int checked = 0;
    for (const auto &item : fs::directory_iterator(samples / "expected")) {
        const fs::path expectedPath = item.path();
        if (expectedPath.extension() != ".json") continue;
        // stem() drops the last extension only, so "a.psd.json" names the sample "a.psd".
        const std::string name = expectedPath.stem().string();  // the sample's own file name
        json expected = json::parse(std::ifstream(expectedPath));
        expectDescription(probeSample(samples / name, nullptr), expected["info"], name);
        // A recording without "info_layers" is fine: the lookup adds a null value, and looping
        // over null runs zero times.
        for (const auto &want : expected["info_layers"]) {
            expectDescription(probeSample(samples / name, want["layer"]), want,
                              name + " layer " + want["layer"].dump());
        }
        ++checked;
    }
    // Keeps a folder without any .json file from passing as a success.
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace psdtest
