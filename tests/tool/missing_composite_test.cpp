// A file whose version information (resource 1057) says it holds no real
// composite: `info` says so, `export` renders its layers instead with a note,
// or writes the stored image with a note that it is not the picture.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "png_test_io.h"
#include "support/psd_writer.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

using psdtest::Bytes;

// A 2 x 1 RGB file with a white stored composite: an opaque layer of
// (10, 20, 30) and above it "b", opaque (40, 50, 60) with blend key `key`.
Bytes versionedFile(bool realComposite, const std::string &key) {
    psdtest::PsdSpec spec;
    spec.width = 2;
    spec.planes.assign(3, Bytes(2, 255));
    spec.resources.push_back({1057, "", Bytes{0, 0, 0, 1, uint8_t(realComposite ? 1 : 0), 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 1},
                              "8BIM", std::nullopt});
    for (const auto &[colour, blend] : {std::pair{std::array<uint8_t, 3>{10, 20, 30}, std::string("norm")},
                                        std::pair{std::array<uint8_t, 3>{40, 50, 60}, key}}) {
        psdtest::Layer layer;
        layer.bottom = 1;
        layer.right = 2;
        layer.blendKey = blend;
        layer.name = blend == key ? "b" : "a";
        layer.channels.push_back({-1, Bytes(2, 255), 0, std::nullopt});
        for (int16_t c = 0; c < 3; ++c) layer.channels.push_back({c, Bytes(2, colour[c]), 0, std::nullopt});
        spec.layers.push_back(layer);
    }
    return psdtest::buildPsd(spec);
}

TEST(MissingComposite, InfoSaysItAndExportRendersTheLayersOrSaysWhatItWrote) {
    const struct {
        const char *name;
        bool real;
        std::string key;
        std::vector<std::string> exportArgs;
        std::vector<uint16_t> pixels;
        const char *note;  // "" for none
    } cases[] = {
        {"real composite", true, "mul ", {}, std::vector<uint16_t>(6, 255), ""},
        // multiply: 10 x 40 / 255, 20 x 50 / 255, 30 x 60 / 255
        {"rendered", false, "mul ", {}, {2, 4, 7, 2, 4, 7}, "the image written was rendered from its layers"},
        {"a mode not rendered", false, "hue ", {}, std::vector<uint16_t>(6, 255),
         "layer 1 \"b\": its blend mode 'hue ' is not rendered); the stored image written is not the document's picture"},
        {"as stored", false, "mul ", {"--as-stored"}, std::vector<uint16_t>(6, 255),
         "the stored image written is not the document's picture"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const psdtest::TempFile psd(versionedFile(c.real, c.key));
        const ToolRun info = runTool({"info", psd.path(), "--json"});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(nlohmann::json::parse(info.out)["CompositeStored"], c.real);
        const ToolRun text = runTool({"info", psd.path()});
        EXPECT_NE(text.out.find(c.real ? "composite    stored" : "composite    not stored"), std::string::npos)
            << text.out;

        std::vector<std::string> args = {"export", psd.path(), dir.path("out.png")};
        args.insert(args.end(), c.exportArgs.begin(), c.exportArgs.end());
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        if (*c.note == '\0')
            EXPECT_EQ(run.err, "");
        else
            EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
        EXPECT_EQ(readPng(dir.path("out.png")).samples, c.pixels);
    }
}

}  // namespace
}  // namespace tooltest
