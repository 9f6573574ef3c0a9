// fltLoad on real files made by other programs: the composite rows against
// the pixels recorded for each file (palettes expanded, bitmap mode as grey).
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "host/host_kernel.h"
#include "layer_harness.h"
#include "load_harness.h"
#include "support/host_checks.h"

namespace {

namespace fs = std::filesystem;
using loadtest::LoadOutcome;
using nlohmann::json;

int32_t statusNamed(const std::string &name) {
    static const std::pair<const char *, int32_t> names[] = {
        {"FLT_SUCCESS", FLT_SUCCESS},
        {"FLT_NO_MEMORY", FLT_NO_MEMORY},
        {"FLT_READ_FAILED", FLT_READ_FAILED},
        {"FLT_INVALID_FORMAT", FLT_INVALID_FORMAT},
        {"FLT_UNSUPPORTED_MODE", FLT_UNSUPPORTED_MODE},
        {"FLT_INVALID_PARAMETER", FLT_INVALID_PARAMETER},
        {"FLT_UNSUPPORTED_COMPRESSION", FLT_UNSUPPORTED_COMPRESSION},
        {"FLT_UNSUPPORTED_BITS_PER_PIXEL", FLT_UNSUPPORTED_BITS_PER_PIXEL},
        {"FLT_LAYER_NOT_FOUND", FLT_LAYER_NOT_FOUND},
    };
    for (const auto &[text, code] : names)
        if (name == text) return code;
    return 0;
}

// Each name is the expectation's file name without its last extension, and the tests open the
// sample under that same name: "a.psd.json" stands for "a.psd". A missing directory gives an empty
// list instead of an exception. The sort is needed because directory order is unspecified.
std::vector<std::string> sampleNames() {
    std::vector<std::string> names;
    fs::path dir = fs::path(PSD_SAMPLES_DIR) / "expected";
    if (!fs::is_directory(dir)) return names;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The recorded pixel at x, y: channels samples of 8 or 16 bits.
struct Png {
    int width = 0, height = 0, channels = 0;
    bool wide = false;
    std::vector<uint16_t> samples;
    // No bounds check: callers first compare the image size with the probed one. With width 10 and
    // 3 channels, the first sample at x 2, y 1 is (10 + 2) * 3 = 36.
    uint16_t at(int x, int y, int c) const { return samples[(static_cast<size_t>(y) * width + x) * channels + c]; }
};

// The decoder converts to the requested channel count, so the sample array is sized by channels
// and not by stored, the count in the file. Samples of 8 bits are widened to 16 without scaling. A
// file that cannot be decoded leaves samples empty.
Png readPng(const fs::path &path, int channels, bool wide) {
    Png png;
    png.channels = channels;
    png.wide = wide;
    int stored = 0;
    if (wide) {
        stbi_us *data = stbi_load_16(path.string().c_str(), &png.width, &png.height, &stored, channels);
        if (data) png.samples.assign(data, data + static_cast<size_t>(png.width) * png.height * channels);
        stbi_image_free(data);
    } else {
        stbi_uc *data = stbi_load(path.string().c_str(), &png.width, &png.height, &stored, channels);
        if (data) png.samples.assign(data, data + static_cast<size_t>(png.width) * png.height * channels);
        stbi_image_free(data);
    }
    return png;
}

class LoadSamples : public ::testing::TestWithParam<std::string> {};

// Probes the file, loads it into a bitmap of the probed size, then brings each delivered pixel
// into the form of the recorded PNG and compares the two. The expectation's "pixels" string picks
// that conversion.
TEST_P(LoadSamples, CompositeMatchesTheRecordedPixels) {
    const fs::path dir(PSD_SAMPLES_DIR);
    json want = json::parse(std::ifstream(dir / "expected" / (GetParam() + ".json")));
    const json &exported = want["export"];
    const fs::path file = dir / GetParam();

    psdtest::LedgerGuard ledger;
    ImageFileInfo info{};
    int32_t handle = hostFileOpen(file.string().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_GE(handle, 0);
    InfoRequest probe{handle, &info, nullptr};
    int32_t probed = fltInfo(&probe);
    // Closed before the result is looked at, so that neither the skip nor a failed assertion
    // leaves the handle open.
    hostFileClose(handle);
    if (probed != FLT_SUCCESS) GTEST_SKIP() << "the probe refuses this file";

    // The bitmap starts out cleared and is kept after the load, because the palette kinds below
    // look their colours up in it.
    HostBitmap bitmap = loadtest::describedBitmap(info.Width, info.Height, info.BitsPerPixel);
    loadtest::RowLog log;
    std::string path = file.string();
    LoadRequest request = loadtest::loadRequest(path, bitmap, log);
    int32_t status = fltLoad(&request);
    bool allowed = false;
    // The expectation may list several statuses, and one match is enough. A listed failure ends
    // the test below without comparing pixels.
    for (const auto &s : exported["status"]) allowed |= status == statusNamed(s.get<std::string>());
    ASSERT_TRUE(allowed) << "status " << status;
    if (status != FLT_SUCCESS) return;
    ASSERT_EQ(log.rows.size(), static_cast<size_t>(info.Height));

    const std::string kind = exported["pixels"].get<std::string>();
    // The one-channel kinds are "L", "1" and "I;16"; palette files are recorded as expanded
    // colours and so need 3.
    const int channels = kind == "RGB" || kind == "P" ? 3 : kind == "RGBA" ? 4 : 1;
    Png png = readPng(dir / "expected" / exported["png"].get<std::string>(), channels, kind == "I;16");
    ASSERT_EQ(png.width, info.Width);
    ASSERT_EQ(png.height, info.Height);
    // Stops after five wrong pixels, so a wholly wrong image does not flood the report.
    int mismatches = 0;
    for (int y = 0; y < info.Height && mismatches < 5; ++y) {
        const auto &row = log.rows[y].bytes;
        for (int x = 0; x < info.Width && mismatches < 5; ++x) {
            std::vector<uint16_t> got;
            if (kind == "L") {
                got = {row[x]};
            } else if (kind == "I;16") {
                // Grey rows of 16 bits carry the high byte first: bytes 0x12, 0x34 make 0x1234.
                got = {static_cast<uint16_t>(row[2 * x] << 8 | row[2 * x + 1])};
            } else if (kind == "1") {
                // The leftmost pixel is the top bit: x = 10 reads bit 5 of byte 1. The bit then
                // picks one of two 4-byte palette entries, whose first byte is compared with the
                // recorded grey.
                const uint8_t *entry = bitmap.palette + 4 * ((row[x / 8] >> (7 - x % 8)) & 1);
                got = {entry[0]};
            } else if (kind == "P") {
                const uint8_t *entry = bitmap.palette + 4 * row[x];
                // Palette entries are taken in reverse to give the red, green, blue order of the
                // PNG.
                got = {entry[2], entry[1], entry[0]};
            } else {
                for (int c = 0; c < channels; ++c) got.push_back(row[channels * x + c]);
            }
            std::vector<uint16_t> expected;
            for (int c = 0; c < channels; ++c) expected.push_back(png.at(x, y, c));
            if (got != expected) {
                ++mismatches;
                ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
    }
}

// Every layer the expectations list, loaded on its own at the depth the probe
// reports for it: the status (an empty layer succeeds without rows) and the
// pixels, colour from the rows and alpha from the transparency channel (255
// where the layer has none).
TEST_P(LoadSamples, LayersMeetTheRecordedExpectations) {
    const fs::path dir(PSD_SAMPLES_DIR);
    json want = json::parse(std::ifstream(dir / "expected" / (GetParam() + ".json")));
    if (!want.contains("export_layers")) GTEST_SKIP() << "no layer expectations";
    const std::string path = (dir / GetParam()).string();
    for (const json &expected : want["export_layers"]) {
        const int32_t index = expected["layer"].get<int32_t>();
        SCOPED_TRACE("layer " + std::to_string(index));
        psdtest::LedgerGuard ledger;
        ImageFileInfo info{};
        LayerInfo described{};
        described.size = FLT_LAYER_INFO_SIZE;
        // Only the layer index and the place for its description are set; passing this request to
        // fltInfo makes it probe that layer, where the composite test passes null.
        LoadRequest chosen{};
        chosen.LayerIndex = index;
        chosen.Layer = &described;
        int32_t handle = hostFileOpen(path.c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
        ASSERT_GE(handle, 0);
        InfoRequest probe{handle, &info, &chosen};
        const int32_t probed = fltInfo(&probe);
        hostFileClose(handle);
        loadtest::LayerOutcome got;
        // A refusal by the probe stands in for the load's status, so the expectation covers
        // whichever step refuses.
        got.status = probed;
        if (probed == FLT_SUCCESS)
            got = loadtest::loadLayer(path, index, info.Width, info.Height, info.BitsPerPixel);
        bool allowed = false, empty = false;
        for (const auto &s : expected["status"]) {
            const std::string name = s.get<std::string>();
            empty |= name == "empty";
            // "empty" is no status name: it allows success, and the check below then demands that
            // no row was delivered.
            allowed |= name == "empty" ? got.status == FLT_SUCCESS : got.status == statusNamed(name);
        }
        ASSERT_TRUE(allowed) << "status " << got.status;
        // Goes on to the next layer instead of returning, so one expected refusal does not hide
        // the layers after it.
        if (got.status != FLT_SUCCESS) continue;
        if (empty) {
            EXPECT_TRUE(got.log.rows.empty());
            continue;
        }
        const std::string kind = expected["pixels"].get<std::string>();
        const int channels = kind == "LA" ? 2 : 4;
        Png png = readPng(dir / "expected" / expected["png"].get<std::string>(), channels, false);
        ASSERT_EQ(png.width, info.Width);
        ASSERT_EQ(png.height, info.Height);
        ASSERT_EQ(got.log.rows.size(), static_cast<size_t>(info.Height));
        // Colour is read at the depth the row really has: at 24 bits, pixel 2 starts at byte 6.
        const int stride = info.BitsPerPixel / 8;
        int mismatches = 0;
        for (int y = 0; y < info.Height && mismatches < 5; ++y)
            for (int x = 0; x < info.Width && mismatches < 5; ++x) {
                const auto &row = got.log.rows[y].bytes;
                std::vector<uint16_t> pixel;
                // The last recorded channel is alpha, which does not come from the rows, so only
                // channels - 1 samples are read here.
                for (int c = 0; c < channels - 1; ++c) pixel.push_back(row[stride * x + c]);
                pixel.push_back(got.hasTransparency ? got.transparencyRows[y][x] : 255);
                std::vector<uint16_t> recorded;
                for (int c = 0; c < channels; ++c) recorded.push_back(png.at(x, y, c));
                if (pixel != recorded) {
                    ++mismatches;
                    ADD_FAILURE() << "pixel " << x << "," << y;
                }
            }
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "a-b.psd" becomes
// "a_b_psd". They must also be unique, so two samples may not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Files, LoadSamples, ::testing::ValuesIn(sampleNames()), [](const auto &param) {
    std::string name = param.param;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// With no samples the name list is empty and no test is generated, which GoogleTest would
// otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LoadSamples);

// Reports a skip when the samples are absent, so that a run which compared nothing can be told
// from a full pass.
TEST(LoadSampleFiles, ArePresent) {
    if (sampleNames().empty()) GTEST_SKIP() << "no sample files at " << PSD_SAMPLES_DIR << ": nothing compared";
}

}  // namespace
