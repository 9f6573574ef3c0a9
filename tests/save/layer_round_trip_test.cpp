// Layered saves loaded back one layer at a time through fltLoad: each layer's
// pixels, transparency, place, opacity, clipping and blend key come back.
#include <cstring>

#include <gtest/gtest.h>

#include "layer_stack.h"
#include "save_harness.h"
#include "support/host_checks.h"

namespace savetest {
namespace {

struct LoadedLayer {
    int32_t status = 0;
    LayerInfo info{};
    std::vector<Bytes> rows;  // delivered rows, width x bytes per pixel each
    std::vector<Bytes> alpha; // the transparency bitmap's rows
};

int32_t FLT_CALL keepRow(FltHostValue, HostBitmap *bitmap, const uint8_t *row, int32_t, int32_t, int32_t,
                         FltHostValue userData) {
    // The user data is the address of LoadedLayer::rows, set in loadLayer(). The row is copied, so
    // it stays valid after the callback returns.
    auto *rows = reinterpret_cast<std::vector<Bytes> *>(userData);
    rows->emplace_back(row, row + bitmap->width * (bitmap->bitsPerPixel / 8));
    return FLT_SUCCESS;
}

// Loads one layer into a bitmap of the layer's displayed size, so width and height are those of
// the upright picture even when the saved bitmap was stored turned. The bit depth is the
// document's.
LoadedLayer loadLayer(const std::string &path, int32_t index, int32_t width, int32_t height, int32_t bits) {
    LoadedLayer out;
    HostBitmap bitmap{}, alpha{};
    hostBitmapInit(&bitmap, width, height, bits);
    // The record states its own size and offers an empty bitmap for the transparency, which the
    // load is expected to fill in.
    out.info.size = FLT_LAYER_INFO_SIZE;
    out.info.transparencyBitmap = &alpha;
    LoadRequest request{};
    request.FileName = path.c_str();
    request.Bitmap = &bitmap;
    request.RowCallback = keepRow;
    request.UserData = reinterpret_cast<FltHostValue>(&out.rows);
    request.LayerIndex = index;
    request.Layer = &out.info;
    out.status = fltLoad(&request);
    // A load that gives no transparency leaves pixels null, and out.alpha stays empty. Otherwise
    // each row is read through the host as one byte per pixel.
    for (int32_t y = 0; y < alpha.height && alpha.pixels != nullptr; ++y) {
        Bytes row(static_cast<size_t>(alpha.width));
        hostBitmapGetRow(&alpha, row.data(), y, 0, alpha.width);
        out.alpha.push_back(row);
    }
    // The rows have been copied by now, so the pixels can go back to the host before the ledger is
    // checked.
    hostBitmapFree(&alpha);
    return out;
}

// With withInfos false the layers are saved without their records, and the test expects default
// values instead of those in the specs.
struct RoundTripCase {
    const char *name;
    FakeImage image;
    std::vector<LayerSpec> layers;
    bool withInfos = true;
};

// The layers vary what could be lost on the way: negative and far-off places, partial opacity,
// clipping, blend keys, turned storage and sizes with a zero side. Some are larger than the
// document, such as 4 x 11 in a 9 x 7 image.
std::vector<RoundTripCase> cases() {
    FakeImage grey = makeImage(9, 7, 8, 41);
    grey.grayPalette = true;
    const FakeImage rgb = makeImage(8, 6, 24, 42);
    return {
        {"grey, placed, with transparency", grey,
         {{.width = 9, .height = 7, .withAlpha = true},
          {.width = 3, .height = 4, .left = -2, .top = 5, .opacity = 9, .clipping = 1, .blendKey = "mul "},
          {.width = 0, .height = 2},
          {.width = 4, .height = 2, .orientation = 2, .left = 6, .withAlpha = true},
          {.width = 2, .height = 5, .orientation = 8, .withAlpha = true}}},
        {"grey, no records", grey, {{.width = 9, .height = 7}, {.width = 4, .height = 11, .withAlpha = true}}, false},
        {"rgb, placed, with transparency", rgb,
         {{.width = 8, .height = 6, .bitsPerPixel = 24, .withAlpha = true},
          {.width = 5, .height = 3, .bitsPerPixel = 24, .orientation = 4, .left = 4, .top = -1, .opacity = 128,
           .blendKey = "scrn", .withAlpha = true},
          {.width = 1, .height = 1, .bitsPerPixel = 24, .left = 100, .top = 100, .alphaWithoutStorage = true},
          {.width = 3, .height = 0, .bitsPerPixel = 24}}},
        {"rgb, no records", rgb, {{.width = 2, .height = 9, .bitsPerPixel = 24, .orientation = 5}}, false},
    };
}

TEST(LayerRoundTrip, EveryLayerLoadsBackAsSaved) {
    for (const RoundTripCase &c : cases()) {
        psdtest::LedgerGuard ledger;
        LayerStack stack(c.layers);
        psdtest::TempFile target;
        FakeConversion fake(c.image);
        SaveRequest request = fake.request(target.path().c_str());
        stack.attach(request, c.withInfos);
        ASSERT_EQ(fltSave(&request), FLT_SUCCESS) << c.name;
        const int32_t bits = c.image.bitsPerPixel;
        for (size_t i = 0; i < c.layers.size(); ++i) {
            const LayerSpec &s = c.layers[i];
            const std::string at = std::string(c.name) + ", layer " + std::to_string(i);
            // Layers are loaded by their position in the saved list, which also checks that the
            // file keeps their order.
            const LoadedLayer loaded = loadLayer(target.path(), static_cast<int32_t>(i), s.width, s.height, bits);
            ASSERT_EQ(loaded.status, FLT_SUCCESS) << at;
            // Place is checked before the empty-layer exit, so an empty layer must keep its left
            // and top as well.
            EXPECT_EQ(loaded.info.left, c.withInfos ? s.left : 0) << at;
            EXPECT_EQ(loaded.info.top, c.withInfos ? s.top : 0) << at;
            if (s.width == 0 || s.height == 0) {  // the load delivers nothing for an empty layer
                EXPECT_TRUE(loaded.rows.empty()) << at;
                continue;
            }
            EXPECT_EQ(loaded.info.opacity, c.withInfos ? s.opacity : 255) << at;
            EXPECT_EQ(loaded.info.clipping, c.withInfos ? s.clipping : 0) << at;
            // The key is four characters without a terminator, so the string is built with an
            // explicit length.
            EXPECT_EQ(std::string(loaded.info.blendModeKey, 4), c.withInfos ? s.blendKey : "norm") << at;
            // The planes hold the picture upright, whatever the orientation of the stored bitmap,
            // and so compare directly with the loaded rows.
            const LayerPlanesShown &shown = stack.planes(i);
            const size_t planes = shown.colour.size();
            ASSERT_EQ(loaded.rows.size(), static_cast<size_t>(s.height)) << at;
            ASSERT_EQ(loaded.alpha.size(), static_cast<size_t>(s.height)) << at;
            for (int32_t y = 0; y < s.height; ++y) {
                Bytes want, wantAlpha;
                for (int32_t x = 0; x < s.width; ++x) {
                    // Planes are stored row after row without padding: in a layer 5 wide, pixel 3
                    // of row 2 is at 2 * 5 + 3 = 13.
                    const size_t k = static_cast<size_t>(y) * s.width + x;
                    for (size_t p = 0; p < planes; ++p) want.push_back(shown.colour[p][k]);
                    // Without records no transparency is saved from the layer, so each pixel must
                    // come back opaque.
                    wantAlpha.push_back(c.withInfos ? shown.alpha[k] : 255);
                }
                EXPECT_EQ(loaded.rows[y], want) << at << ", row " << y;
                EXPECT_EQ(loaded.alpha[y], wantAlpha) << at << ", transparency row " << y;
            }
        }
    }
}

}  // namespace
}  // namespace savetest
