/*
 * Builds PSD descriptions in memory together with the samples an export of them should give, so
 * that tests can compare output without stored image files. modeFixtures starts each colour mode
 * from a shared base, fills its planes with a computed pattern and derives the expected values
 * from those same planes. The expected samples are interleaved by pixel, while the planes hold one
 * channel each. A layered description and a filler for host bitmaps serve tests that need known
 * pixels elsewhere.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/host_kernel.h"

namespace tooltest {

using psdtest::Bytes;
using psdtest::PsdSpec;

namespace {

// A width of 5 is not a multiple of 8, so 1-bit rows end in padding bits.
constexpr uint32_t kWidth = 5, kHeight = 3;

// Steps of 37 plus a jump that repeats every three pixels, wrapping at 256, make neighbours differ
// and misplaced samples visible. Seed 3 gives 3, 130, 1.
Bytes plane(uint8_t seed) {
    Bytes bytes;
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) bytes.push_back(static_cast<uint8_t>(seed + 37 * i + (i % 3) * 90));
    return bytes;
}

// Leaves the planes empty; the caller must add one for each channel.
PsdSpec baseSpec(int16_t mode, int16_t depth, int16_t channels, bool runLength) {
    PsdSpec spec;
    spec.mode = mode;
    spec.depth = depth;
    spec.channels = channels;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.compression = runLength ? 1 : 0;
    spec.resources.push_back({1005, "", psdtest::resolutionData(150, 1, 150, 1), "8BIM", std::nullopt});
    return spec;
}

// PSD stores CMYK inverted, with 255 for no ink, so the colour is c + k - 255 held at 0 or above.
// The first cmyk pixel has 200, 4, 64 and black 124, which gives 69, 0, 0.
uint8_t clampInk(int c, int k) { return static_cast<uint8_t>(std::clamp(c + k - 255, 0, 255)); }

}  // namespace

// Order matters to callers that pick a fixture by index, so add new ones at the end.
std::vector<ModeFixture> modeFixtures(bool runLength) {
    std::vector<ModeFixture> fixtures;
    const std::string suffix = runLength ? "_rle" : "_raw";

    {  // bitmap mode: 1 bits are black
        ModeFixture f{"bitmap" + suffix, baseSpec(0, 1, 1, runLength), "1", 1, {}, "GRAYSCALE"};
        const Bytes rows = {0xA0, 0x58, 0xF8};
        f.spec.planes = {rows};
        // The leftmost pixel is the top bit: 0xA0 gives 0, 255, 0, 255, 255.
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) f.expected.push_back((rows[y] >> (7 - x) & 1) ? 0 : 255);
        fixtures.push_back(f);
    }
    {
        ModeFixture f{"gray8" + suffix, baseSpec(1, 8, 1, runLength), "L", 1, {}, "GRAYSCALE"};
        f.spec.planes = {plane(3)};
        f.expected.assign(f.spec.planes[0].begin(), f.spec.planes[0].end());
        fixtures.push_back(f);
    }
    {
        ModeFixture f{"gray16" + suffix, baseSpec(1, 16, 1, runLength), "I;16", 1, {}, "GRAYSCALE"};
        Bytes samples;
        for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
            // The largest value is 14 * 4099 + 17 = 57403, so nothing wraps. The bytes are stored
            // high first.
            const uint16_t v = static_cast<uint16_t>(i * 4099 + 17);
            samples.push_back(static_cast<uint8_t>(v >> 8));
            samples.push_back(static_cast<uint8_t>(v));
            f.expected.push_back(v);
        }
        f.spec.planes = {samples};
        fixtures.push_back(f);
    }
    {
        ModeFixture f{"indexed" + suffix, baseSpec(2, 8, 1, runLength), "P", 3, {}, "RGB"};
        // The table holds 256 reds, then the greens, then the blues. Index 11 is therefore 77,
        // 244, 34.
        Bytes table(768);
        for (int i = 0; i < 256; ++i) {
            table[i] = static_cast<uint8_t>(i * 7);
            table[256 + i] = static_cast<uint8_t>(255 - i);
            table[512 + i] = static_cast<uint8_t>(i * 3 + 1);
        }
        f.spec.colorModeData = table;
        f.spec.planes = {plane(11)};
        for (uint8_t index : f.spec.planes[0])
            f.expected.insert(f.expected.end(), {table[index], table[256 + index], table[512 + index]});
        fixtures.push_back(f);
    }
    {  // an index channel and an extra one: delivered as 16-bit rows that hold the indices alone
        // Copies the indexed fixture just added, so this block must directly follow it. The
        // expected samples stay as they are because the extra channel must not reach the output.
        ModeFixture f = fixtures.back();
        f.name = "indexed_extra" + suffix;
        f.spec.channels = 2;
        f.spec.planes.push_back(plane(99));
        fixtures.push_back(f);
    }
    for (int16_t channels : {3, 4}) {
        ModeFixture f{(channels == 3 ? "rgb" : "rgba") + suffix, baseSpec(3, 8, channels, runLength),
                      channels == 3 ? "RGB" : "RGBA", channels, {}, channels == 3 ? "RGB" : "RGB_ALPHA"};
        for (int16_t c = 0; c < channels; ++c) f.spec.planes.push_back(plane(static_cast<uint8_t>(50 * c + 1)));
        for (uint32_t i = 0; i < kWidth * kHeight; ++i)
            for (int16_t c = 0; c < channels; ++c) f.expected.push_back(f.spec.planes[c][i]);
        fixtures.push_back(f);
    }
    for (int16_t channels : {4, 5}) {
        // Black is folded into the colours, so the output has one channel fewer than the file.
        ModeFixture f{(channels == 4 ? "cmyk" : "cmyka") + suffix, baseSpec(4, 8, channels, runLength),
                      channels == 4 ? "RGB" : "RGBA", channels - 1, {}, channels == 4 ? "RGB" : "RGB_ALPHA"};
        for (int16_t c = 0; c < channels; ++c) f.spec.planes.push_back(plane(static_cast<uint8_t>(60 * c + 200)));
        for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
            const int k = f.spec.planes[3][i];
            for (int c = 0; c < 3; ++c) f.expected.push_back(clampInk(f.spec.planes[c][i], k));
            // The fifth plane is alpha and passes through unchanged.
            if (channels == 5) f.expected.push_back(f.spec.planes[4][i]);
        }
        fixtures.push_back(f);
    }
    return fixtures;
}

PsdSpec threeLayerSpec() {
    PsdSpec spec;
    spec.width = 100;
    spec.height = 120;
    spec.channels = 3;
    spec.planes.assign(3, Bytes(100 * 120, 128));
    // Each rectangle is top, left, bottom, right, with the last two exclusive. The sizes all
    // differ, so a mixed-up layer shows in its dimensions.
    const std::array<std::array<int32_t, 4>, 3> rects{{{0, 0, 5, 5}, {10, 20, 110, 70}, {2, 3, 4, 9}}};
    for (const auto &rect : rects) {
        psdtest::Layer layer;
        layer.top = rect[0];
        layer.left = rect[1];
        layer.bottom = rect[2];
        layer.right = rect[3];
        const size_t pixels = static_cast<size_t>(rect[2] - rect[0]) * static_cast<size_t>(rect[3] - rect[1]);
        // Channel -1 is the transparency, filled with 77; channels 0 to 2 get 200, 201 and 202.
        for (int16_t id : {-1, 0, 1, 2})
            layer.channels.push_back({id, Bytes(pixels, static_cast<uint8_t>(id < 0 ? 77 : 200 + id)), 0, std::nullopt});
        layer.name = "layer";
        spec.layers.push_back(layer);
    }
    return spec;
}

// A failed ASSERT returns from this function only, so the caller goes on running. On success the
// plane holds allocated memory that outlives the call.
void fillPlane(HostBitmap &plane, int32_t width, int32_t height) {
    ASSERT_EQ(hostBitmapInit(&plane, width, height, 8), HOST_OK);
    ASSERT_EQ(hostBitmapAllocate(&plane, 1), HOST_OK);
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row(width);
        // Row 2, column 3 is 123. Values are unique up to a width of 10, as long as they stay
        // below 256.
        for (int32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(100 + 10 * y + x);
        ASSERT_EQ(hostBitmapPutRow(&plane, row.data(), y, 0, width), width);
    }
}

}  // namespace tooltest
