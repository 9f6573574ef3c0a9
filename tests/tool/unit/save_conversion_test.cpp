// The 8-bit save of a colour image with more than 256 colours: the same
// palette and indices as the host's own depth conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "bitmaps/save_conversion.h"
#include "host/host_kernel.h"
#include "host/host_raii.hpp"
#include "support/host_checks.h"

namespace tooltest {
namespace {

// Hostbitmap rows of red, green, blue: smooth ramps with noise, or few colours.
void paint(HostBitmap &bitmap, int32_t width, int32_t height, int noise) {
    // A failed ASSERT leaves only this helper; the caller then goes on with a bitmap that was not
    // painted.
    ASSERT_EQ(hostBitmapInit(&bitmap, width, height, 24), HOST_OK);
    ASSERT_EQ(hostBitmapAllocate(&bitmap, 1), HOST_OK);
    // The seed depends on width and noise alone, so each image is the same in every run: 97 wide
    // with noise 5 seeds 3012.
    std::mt19937 random(static_cast<unsigned>(width * 31 + noise));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = bitmap.pixels + static_cast<size_t>(y) * static_cast<size_t>(bitmap.bytesPerLine);
        for (int32_t x = 0; x < width; ++x) {
            // Zero is handled apart because a remainder by zero is undefined. Otherwise jitter
            // runs from 0 to noise - 1.
            const int jitter = noise == 0 ? 0 : static_cast<int>(random() % noise);
            row[3 * x] = static_cast<uint8_t>(x * 255 / width);
            // Jitter can push the ramp past 255, where it wraps: in row 60 of 61 the ramp is 250,
            // and a jitter of 63 gives 313, stored as 57.
            row[3 * x + 1] = static_cast<uint8_t>((y * 255 / height + jitter) & 0xFF);
            row[3 * x + 2] = static_cast<uint8_t>((x + y) * 7 + jitter);
        }
    }
}

TEST(SaveConversion, EightBitsFromManyColoursAreTheHostsConversion) {
    for (const int noise : {0, 5, 64}) {
        // Declared before the bitmaps and the conversion, so it is destroyed after them, when they
        // have released what they hold.
        psdtest::LedgerGuard ledger;
        host::OwnedBitmap main;
        paint(*main.get(), 97, 61, noise);
        host::OwnedBitmap expected;
        // The reference result: the host's own conversion of the same image, whose palette and
        // indices the callbacks below must match byte for byte.
        ASSERT_EQ(hostBitmapConvertDepth(expected.get(), main.get(), 8, 0, 0, 0, 0, 0, 0), HOST_OK);
        ASSERT_EQ(expected->colorCount, 256) << noise;

        psdtool::SaveConversion conversion;
        SaveRequest request{};
        // Fills in the callbacks and their data. The test then plays the filter's part and calls
        // them in a save's order: begin, one call per row, end.
        conversion.attach(request);
        HostBitmap *converted = nullptr;
        uint8_t *row = nullptr;
        uint8_t *palette = nullptr;
        uint32_t flags = 0;
        // The conversion callbacks report success as 1, not as HOST_OK.
        ASSERT_EQ(request.BeginConversion(main.get(), &converted, 8, &flags, &row, 1, request.CallbackData1,
                                          request.CallbackData2, &palette),
                  1);
        ASSERT_EQ(converted->colorCount, expected->colorCount) << noise;
        // The palette block: 8 bytes, then entries blue, green, red, 0.
        EXPECT_EQ(std::memcmp(palette + 8, expected->palette, 4 * 256), 0) << noise;
        for (int32_t y = 0; y < main->height; ++y) {
            ASSERT_EQ(request.GetConvertedRow(main.get(), converted, row, y, 1, flags, request.CallbackData1,
                                              request.CallbackData2, palette),
                      1);
            // Rows lie bytesPerLine apart, but only the width's 97 index bytes are compared;
            // padding after them is left out.
            const uint8_t *want = expected->pixels + static_cast<size_t>(y) * expected->bytesPerLine;
            ASSERT_EQ(std::memcmp(row, want, static_cast<size_t>(main->width)), 0) << noise << " row " << y;
        }
        EXPECT_EQ(request.EndConversion(main.get(), &converted, &flags, &row, &palette), 1);
    }
}

}  // namespace
}  // namespace tooltest
