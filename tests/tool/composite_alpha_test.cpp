// The composite's extra channel: alpha only where the file marks transparency
// (merged-transparency tag, alpha identifiers), colours unmatted from white;
// --as-stored keeps the samples; grey composites come without alpha.
#include <gtest/gtest.h>

#include "png_test_io.h"
#include "support/psd_writer.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

using psdtest::Bytes;
using psdtest::PsdSpec;
using psdtest::TempFile;

// Builds the data of resource 1053: one big-endian 32-bit number per extra channel, with no count
// in front.
Bytes identifiers(std::initializer_list<uint32_t> ids) {
    psdtest::ByteWriter out;
    for (uint32_t id : ids) out.be32(id);
    return out.bytes;
}

// Layer info and global mask info empty, then one tagged block of no data.
Bytes layerSectionWithTag(const std::string &key) {
    psdtest::ByteWriter out;
    out.be32(0).be32(0).text("8BIM").text(key).be32(0);
    return out.bytes;
}

// Two pixels: half-transparent red as stored on white, and a clear pixel.
PsdSpec twoPixels(int16_t mode, std::vector<Bytes> planes) {
    PsdSpec spec;
    spec.mode = mode;
    spec.width = 2;
    spec.height = 1;
    // The count is taken from the planes before the next line moves them away; in the other order
    // it would be 0.
    spec.channels = static_cast<int16_t>(planes.size());
    spec.planes = std::move(planes);
    return spec;
}

// Runs a whole export and gives back the PNG's pixels. The PSD and the directory are temporary, so
// the picture is read before the function returns. A failed export is recorded as a test failure,
// but the read is still tried.
PngPixels exportOf(const PsdSpec &spec, const std::vector<std::string> &options = {}) {
    const TempFile psd(psdtest::buildPsd(spec));
    TempDir dir;
    std::vector<std::string> args = {"export", psd.path(), dir.path("out.png")};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return readPng(dir.path("out.png"));
}

TEST(CompositeAlpha, ExtraChannelIsAlphaOnlyWhereTheFileSaysSo) {
    // One inner list per channel, not per pixel: the first pixel is 255, 127, 127 with alpha 128,
    // the second 10, 20, 30 with alpha 0. The sample lists below are interleaved by pixel instead.
    const std::vector<Bytes> rgba = {{255, 10}, {127, 20}, {127, 30}, {128, 0}};
    // Taking the white out again: 255 - (255 - 127) x 255 / 128 = 0, so the pale red becomes pure
    // red at alpha 128. The second pixel has alpha 0, which cannot be divided by, and its colours
    // are expected unchanged.
    const std::vector<uint16_t> unmatted = {255, 0, 0, 128, 10, 20, 30, 0};
    const std::vector<uint16_t> stored = {255, 127, 127, 128, 10, 20, 30, 0};
    const std::vector<uint16_t> colourOnly = {255, 127, 127, 10, 20, 30};
    struct Case {
        std::string name;
        std::vector<psdtest::ImageResource> resources;
        std::optional<Bytes> layerSection;
        std::vector<std::string> options;
        std::string kind;
        std::vector<uint16_t> samples;
    };
    // The two resources differ only in the number: 0 marks the channel as transparency, any other
    // value used here marks a saved selection.
    const psdtest::ImageResource selection{1053, "", identifiers({6}), "8BIM", std::nullopt};
    const psdtest::ImageResource transparency{1053, "", identifiers({0}), "8BIM", std::nullopt};
    // With no identifiers, or identifier 0, the fourth channel counts as alpha. A nonzero
    // identifier turns it into a selection that is dropped, unless the layer section carries Mtrn
    // or Mt16; Lr16 sits in the same place and must not have that effect. With --as-stored the
    // channel is kept even for a selection, and the colours are not unmatted.
    const std::vector<Case> cases = {
        {"no alpha identifiers", {}, std::nullopt, {}, "RGBA", unmatted},
        {"identifier 0", {transparency}, std::nullopt, {}, "RGBA", unmatted},
        {"a saved selection", {selection}, std::nullopt, {}, "RGB", colourOnly},
        {"a selection and Mtrn", {selection}, layerSectionWithTag("Mtrn"), {}, "RGBA", unmatted},
        {"a selection and Mt16", {selection}, layerSectionWithTag("Mt16"), {}, "RGBA", unmatted},
        {"a selection and another tag", {selection}, layerSectionWithTag("Lr16"), {}, "RGB", colourOnly},
        {"a selection, as stored", {selection}, std::nullopt, {"--as-stored"}, "RGBA", stored},
        {"transparency, as stored", {}, std::nullopt, {"--as-stored"}, "RGBA", stored},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PsdSpec spec = twoPixels(3, rgba);
        spec.resources = c.resources;
        // An empty optional leaves the spec without a raw layer section, so only the three tag
        // cases set one.
        spec.rawLayerSection = c.layerSection;
        const PngPixels png = exportOf(spec, c.options);
        EXPECT_EQ(png.kind, c.kind);
        EXPECT_EQ(png.samples, c.samples);
    }
}

TEST(CompositeAlpha, CmykAndGreyFollowTheSameRule) {
    // CMYK has four colour planes, so the extra channel is the fifth. There are no identifiers
    // yet, which makes it alpha, as in the first case of the test above.
    PsdSpec cmyk = twoPixels(4, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {128, 0}});
    EXPECT_EQ(exportOf(cmyk).kind, "RGBA");
    // The same document with a nonzero identifier: the fifth plane becomes a selection and the
    // export falls back to three channels.
    cmyk.resources = {{1053, "", identifiers({7}), "8BIM", std::nullopt}};
    const PngPixels selection = exportOf(cmyk);
    EXPECT_EQ(selection.kind, "RGB");
    EXPECT_EQ(selection.channels, 3);

    // Grey composites reach the host without their extra channel: the levels as stored.
    const PngPixels grey = exportOf(twoPixels(1, {{200, 90}, {128, 0}}));
    EXPECT_EQ(grey.kind, "L");
    EXPECT_EQ(grey.samples, (std::vector<uint16_t>{200, 90}));
}

}  // namespace
}  // namespace tooltest
