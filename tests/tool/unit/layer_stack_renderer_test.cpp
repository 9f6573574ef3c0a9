// The layer-stack renderer on stacks small enough to work out by hand: one or
// two pixels a row, samples in bytes, fractions as value / 255.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmaps/layer_stack_renderer.h"

namespace tooltest {
namespace {

using psdtool::LayerStackRenderer;
using psdtool::RenderProblem;
using psdtool::StackBackdrop;
using psdtool::StackCanvas;
using psdtool::StackEntry;
using psdtool::StackEntryKind;
using psdtool::StackPixelLayout;
using psdtool::StackPixels;
using psdtool::Unrenderable;

// A record of the stack with its pixels (one row unless `height` says more).
struct Layer {
    StackEntryKind kind = StackEntryKind::Layer;
    std::vector<uint8_t> samples;  // RGBA, or grey + alpha when `grey`
    bool grey = false;
    int32_t height = 1;
    int32_t left = 0, top = 0;
    uint8_t opacity = 255, fill = 255;
    bool clipping = false, hidden = false;
    std::string key = "norm";
    bool mask = false, effects = false, adjustment = false;

    Layer &at(int32_t x, int32_t y = 0) { left = x, top = y; return *this; }
    Layer &withOpacity(uint8_t o) { opacity = o; return *this; }
    Layer &withFill(uint8_t f) { fill = f; return *this; }
    Layer &clipped() { clipping = true; return *this; }
    Layer &hide() { hidden = true; return *this; }
    Layer &mode(std::string k) { key = std::move(k); return *this; }
};

Layer rgba(std::vector<uint8_t> samples, std::string key = "norm") {
    Layer l;
    l.samples = std::move(samples);
    l.key = std::move(key);
    return l;
}
Layer greyAlpha(std::vector<uint8_t> samples, std::string key = "norm") {
    Layer l = rgba(std::move(samples), std::move(key));
    l.grey = true;
    return l;
}
Layer groupEnd() {
    Layer l;
    l.kind = StackEntryKind::GroupEnd;
    return l;
}
Layer groupTop(std::string key, uint8_t opacity = 255) {
    Layer l;
    l.kind = StackEntryKind::GroupOpen;
    l.key = std::move(key);
    l.opacity = opacity;
    return l;
}

std::vector<StackEntry> entriesOf(const std::vector<Layer> &layers) {
    std::vector<StackEntry> entries;
    for (const Layer &l : layers) {
        StackEntry e;
        e.kind = l.kind;
        if (!l.samples.empty()) {
            const auto layout = l.grey ? StackPixelLayout::GreyAlpha : StackPixelLayout::Rgba;
            const auto width = static_cast<int32_t>(l.samples.size() / static_cast<size_t>(layout)) / l.height;
            e.pixels = StackPixels::fromBuffer(l.samples.data(), width, l.height, layout);
        }
        e.left = l.left;
        e.top = l.top;
        e.opacity = l.opacity;
        e.fillOpacity = l.fill;
        e.clipping = l.clipping;
        e.hidden = l.hidden;
        std::copy_n(l.key.begin(), 4, e.blendKey.begin());
        e.hasMask = l.mask;
        e.hasEffects = l.effects;
        e.isAdjustment = l.adjustment;
        entries.push_back(e);
    }
    return entries;
}

std::vector<uint8_t> render(const std::vector<Layer> &layers, StackCanvas canvas,
                            StackBackdrop backdrop = StackBackdrop::White) {
    const std::vector<StackEntry> entries = entriesOf(layers);
    LayerStackRenderer renderer(entries, canvas, backdrop);
    EXPECT_TRUE(renderer.problems().empty());
    std::vector<uint8_t> pixels;
    while (const uint8_t *row = renderer.nextRow()) pixels.insert(pixels.end(), row, row + renderer.rowBytes());
    return pixels;
}

struct Case {
    const char *name;
    std::vector<Layer> layers;
    std::vector<uint8_t> expected;  // RGB over white, one row
};

// base (200,100,60) and a grey of 128 (0.50196) over it.
const std::vector<uint8_t> kBase{200, 100, 60, 255};
const std::vector<uint8_t> kGrey128{128, 128, 128, 255};

TEST(LayerStackRenderer, HandWorkedStacks) {
    const std::vector<Case> cases = {
        {"an opaque layer shows as it is", {rgba({10, 20, 30, 255})}, {10, 20, 30}},
        // black at alpha 128 on white: 255 x 127/255
        {"alpha on white", {rgba({0, 0, 0, 128})}, {127, 127, 127}},
        // alpha 255 x opacity 128/255 x fill 128/255 = 0.2520: 255 x 0.7480 = 190.7
        {"opacity times fill", {rgba({0, 0, 0, 255}).withOpacity(128).withFill(128)}, {191, 191, 191}},
        {"fill alone", {rgba({0, 0, 0, 255}).withFill(128)}, {127, 127, 127}},
        // 200 x 0.50196 = 100.4, 100 x 0.50196 = 50.2, 60 x 0.50196 = 30.1
        {"multiply", {rgba(kBase), rgba(kGrey128, "mul ")}, {100, 50, 30}},
        // b + s - b s with s = 100: 300 - 78.4, 200 - 39.2, 160 - 23.5
        {"screen", {rgba(kBase), rgba({100, 100, 100, 255}, "scrn")}, {222, 161, 136}},
        // multiply at half opacity: 200 x 0.498 + 100.4 x 0.502 = 149.99
        {"multiply at half opacity", {rgba(kBase), rgba(kGrey128, "mul ").withOpacity(128)}, {150, 75, 45}},
        {"difference", {rgba(kBase), rgba({50, 50, 250, 255}, "diff")}, {150, 50, 190}},
        // (50,50,250) weighs 72.0 against the base's 125.6
        {"darker colour takes the whole pixel", {rgba(kBase), rgba({50, 50, 250, 255}, "dkCl")}, {50, 50, 250}},
        {"lighter colour takes the whole pixel", {rgba(kBase), rgba({50, 50, 250, 255}, "lgCl")}, {200, 100, 60}},
        // cb 20/255, cs 1: sqrt(cb) = 0.2801 (71.4); the W3C cubic would give 0.2476 (63.1)
        {"soft light uses the square root", {rgba({20, 20, 20, 255}), rgba({255, 255, 255, 255}, "sLit")}, {71, 71, 71}},
        {"colour dodge of black stays black", {rgba({0, 100, 0, 255}), rgba({255, 255, 0, 255}, "div ")}, {0, 255, 0}},
        {"colour burn of white stays white", {rgba({255, 100, 0, 255}), rgba({0, 0, 0, 255}, "idiv")}, {255, 0, 0}},
        // a layer over nothing blends with nothing: screen of red on an empty canvas is red
        {"a mode over transparency is normal", {rgba({255, 0, 0, 255}, "scrn")}, {255, 0, 0}},
        {"hidden layer skipped", {rgba({255, 0, 0, 255}), rgba({0, 255, 0, 255}).hide()}, {255, 0, 0}},
        {"hidden group skipped",
         {rgba({255, 0, 0, 255}), groupEnd(), rgba({0, 255, 0, 255}), groupTop("pass").hide()},
         {255, 0, 0}},
        {"a layer off the canvas on the left", {rgba({255, 0, 0, 255, 0, 0, 255, 255}).at(-1)}, {0, 0, 255}},
        // clipped blue over a base of alpha 128: blue inside, then the base's alpha on white
        {"clipped to its base's alpha", {rgba({255, 0, 0, 128}), rgba({0, 0, 255, 255}).clipped()}, {127, 127, 255}},
        {"clipped layers over a hidden base are hidden",
         {rgba({0, 255, 0, 255}), rgba({255, 0, 0, 255}).hide(), rgba({0, 0, 255, 255}).clipped()},
         {0, 255, 0}},
        {"a clipped layer with no base below it in its group is drawn",
         {rgba({0, 255, 0, 255}), groupEnd(), rgba({0, 0, 255, 255}).clipped(), groupTop("norm")},
         {0, 0, 255}},
        {"clipped layers blend with their base",
         {rgba({0, 0, 0, 255}), rgba(kBase), rgba(kGrey128, "mul ").clipped()},
         {100, 50, 30}},
        {"a clipped hidden layer leaves its base", {rgba(kBase), rgba(kGrey128, "mul ").clipped().hide()}, {200, 100, 60}},
        // pass-through: the multiply reaches the base below the group
        {"pass-through group", {rgba(kBase), groupEnd(), rgba(kGrey128, "mul "), groupTop("pass")}, {100, 50, 30}},
        // isolated: the multiply sees an empty backdrop, the group (grey 128) goes over the base normally
        {"isolated group", {rgba(kBase), groupEnd(), rgba(kGrey128, "mul "), groupTop("norm")}, {128, 128, 128}},
        // isolated at opacity 128: 200 x 0.498 + 128 x 0.502 = 163.9, 114.05, 94.1
        {"isolated group opacity",
         {rgba(kBase), groupEnd(), rgba(kGrey128, "mul "), groupTop("norm", 128)},
         {164, 114, 94}},
        // pass-through at opacity 128: the group's multiplied colour at half over the base
        {"pass-through group opacity",
         {rgba(kBase), groupEnd(), rgba(kGrey128, "mul "), groupTop("pass", 128)},
         {150, 75, 45}},
        // the group blends with its key: an isolated group of grey 128 multiplied onto the base
        {"group blend key",
         {rgba(kBase), groupEnd(), rgba(kGrey128), groupTop("mul ")},
         {100, 50, 30}},
        {"pass-through inside isolated: the multiply stops at the outer group",
         {rgba(kBase), groupEnd(), groupEnd(), rgba(kGrey128, "mul "), groupTop("pass"), groupTop("norm")},
         {128, 128, 128}},
        {"pass-through inside pass-through reaches the base",
         {rgba(kBase), groupEnd(), groupEnd(), rgba(kGrey128, "mul "), groupTop("pass"), groupTop("pass")},
         {100, 50, 30}},
        // the clipped layer of a group base is limited to the group's alpha: only the left pixel is red
        {"a group as a clipping base",
         {groupEnd(), rgba({0, 255, 0, 255}), groupTop("pass"), rgba({255, 0, 0, 255, 255, 0, 0, 255}).clipped()},
         {255, 0, 0, 255, 255, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto width = static_cast<int32_t>(c.expected.size() / 3);
        EXPECT_EQ(render(c.layers, {width, 1, true}), c.expected);
    }
}

TEST(LayerStackRenderer, TransparentResultKeepsStraightColourAndAlpha) {
    // black at 128 over red at 128: alpha 1 - 0.498^2 = 0.752 (191.8);
    // colour (0.502 x 0 + 0.498 x 0.502 x 1) / 0.752 = 0.3324 red (84.8)
    EXPECT_EQ(render({rgba({255, 0, 0, 128}), rgba({0, 0, 0, 128})}, {1, 1, true}, StackBackdrop::Transparent),
              (std::vector<uint8_t>{85, 0, 0, 192}));
    // nothing drawn: transparent
    EXPECT_EQ(render({rgba({255, 0, 0, 0})}, {1, 1, true}, StackBackdrop::Transparent)[3], 0);
}

TEST(LayerStackRenderer, GreyDocuments) {
    EXPECT_EQ(render({greyAlpha({200, 255}), greyAlpha({128, 255}, "mul ")}, {1, 1, false}),
              (std::vector<uint8_t>{100}));
    EXPECT_EQ(render({greyAlpha({0, 128})}, {1, 1, false}, StackBackdrop::Transparent),
              (std::vector<uint8_t>{0, 128}));
    // a grey layer in a colour document counts as equal red, green and blue
    EXPECT_EQ(render({rgba(kBase), greyAlpha({128, 255}, "mul ")}, {1, 1, true}), (std::vector<uint8_t>{100, 50, 30}));
}

TEST(LayerStackRenderer, RowsFollowTheLayersPlaces) {
    // a 2 x 2 layer at (1,1) on a 3 x 3 canvas: rows 1 and 2, columns 1 and 2
    Layer square = greyAlpha({0, 255, 10, 255, 20, 255, 30, 255});
    square.height = 2;
    square.at(1, 1);
    const std::vector<Layer> layers = {square};  // the entries point into its samples
    const std::vector<StackEntry> entries = entriesOf(layers);
    LayerStackRenderer renderer(entries, {3, 3, false}, StackBackdrop::White);
    std::vector<std::vector<uint8_t>> rows;
    std::vector<int32_t> ys;
    ASSERT_TRUE(renderer.render([&](int32_t y, const uint8_t *row) {
        ys.push_back(y);
        rows.emplace_back(row, row + renderer.rowBytes());
    }));
    EXPECT_EQ(ys, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(rows, (std::vector<std::vector<uint8_t>>{{255, 255, 255}, {255, 0, 10}, {255, 20, 30}}));
    EXPECT_EQ(renderer.nextRow(), nullptr);
}

TEST(LayerStackRenderer, ReportsWhatItCannotDrawByLayer) {
    Layer masked = rgba({0, 0, 0, 255});
    masked.mask = true;
    Layer adjustment;
    adjustment.adjustment = true;
    Layer effects = rgba({0, 0, 0, 255}, "hue ");
    effects.effects = true;
    Layer hiddenHue = rgba({0, 0, 0, 255}, "hue ");
    hiddenHue.hide();
    Layer maskedOverHidden = rgba({0, 0, 0, 255}).clipped();
    maskedOverHidden.mask = true;
    const std::vector<Layer> layers = {masked,                              // 0
                                       adjustment,                          // 1
                                       effects,                             // 2
                                       rgba({0, 0, 0, 255}, "xyz!"),        // 3
                                       rgba({0, 0, 0, 255}, "diss"),        // 4
                                       hiddenHue,                           // 5: hidden, not looked at
                                       rgba({0, 0, 0, 255}).hide(),         // 6: a hidden base
                                       maskedOverHidden,                    // 7: not drawn either
                                       groupEnd(),                          // 8
                                       rgba({0, 0, 0, 255}, "lum "),        // 9
                                       groupTop("colr")};                   // 10
    const std::vector<StackEntry> entries = entriesOf(layers);
    LayerStackRenderer renderer(entries, {1, 1, true}, StackBackdrop::White);
    const std::vector<RenderProblem> expected = {
        {0, Unrenderable::LayerMask, {}},
        {1, Unrenderable::Adjustment, {}},
        {2, Unrenderable::Effects, {}},
        {2, Unrenderable::BlendMode, {'h', 'u', 'e', ' '}},
        {3, Unrenderable::UnknownBlendKey, {'x', 'y', 'z', '!'}},
        {4, Unrenderable::BlendMode, {'d', 'i', 's', 's'}},
        {9, Unrenderable::BlendMode, {'l', 'u', 'm', ' '}},
        {10, Unrenderable::BlendMode, {'c', 'o', 'l', 'r'}},
    };
    EXPECT_EQ(renderer.problems(), expected);
    EXPECT_FALSE(renderer.canRender());
    EXPECT_EQ(renderer.nextRow(), nullptr);
    EXPECT_FALSE(renderer.render([](int32_t, const uint8_t *) { FAIL() << "a row of an unrenderable stack"; }));
}

TEST(LayerStackRenderer, ReportsUnmatchedGroupMarkers) {
    struct Marker {
        std::vector<Layer> layers;
        size_t unmatched;
    };
    for (const Marker &m : {Marker{{rgba({0, 0, 0, 255}), groupTop("pass")}, 1},
                            Marker{{groupEnd(), rgba({0, 0, 0, 255})}, 0}}) {
        const std::vector<StackEntry> entries = entriesOf(m.layers);
        LayerStackRenderer renderer(entries, {1, 1, true}, StackBackdrop::White);
        EXPECT_EQ(renderer.problems(),
                  (std::vector<RenderProblem>{{m.unmatched, Unrenderable::UnmatchedGroup, {}}}));
    }
}

TEST(LayerStackRenderer, RefusesGroupsNestedTooDeep) {
    // 257 levels are refused at the end marker that opens the 257th; 256 render
    for (const size_t depth : {size_t{256}, size_t{257}}) {
        std::vector<Layer> layers(depth, groupEnd());
        layers.push_back(rgba({1, 2, 3, 255}));
        layers.insert(layers.end(), depth, groupTop("pass"));
        const std::vector<StackEntry> entries = entriesOf(layers);
        LayerStackRenderer renderer(entries, {1, 1, true}, StackBackdrop::White);
        if (depth == 256) {
            ASSERT_TRUE(renderer.canRender());
            const uint8_t *row = renderer.nextRow();
            EXPECT_EQ(std::vector<uint8_t>(row, row + 3), (std::vector<uint8_t>{1, 2, 3}));
        } else {
            EXPECT_EQ(renderer.problems(), (std::vector<RenderProblem>{{256, Unrenderable::NestingTooDeep, {}}}));
        }
    }
}

}  // namespace
}  // namespace tooltest
