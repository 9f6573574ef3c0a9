/*
 * Packs planes stored one after another into a row of pixels with interleaveRow and checks each
 * byte written, along with the bytes just past the row.
 */
#include <gtest/gtest.h>

#include "load/interleave_row.h"
#include "support/psd_writer.h"

namespace {

using psdtest::Bytes;

// Every pixel count around the word groups, with guard bytes after the row.
TEST(InterleaveRow, PacksPlanesIntoPixelsAndNothingBeyond) {
    for (uint32_t channels : {1u, 2u, 3u, 4u, 5u}) {
        for (uint32_t pixels = 0; pixels <= 13; ++pixels) {
            // Larger than the 13 pixels used at most, so stepping by the pixel count instead of
            // the plane size would fetch the wrong samples.
            const uint32_t planeBytes = 16;
            Bytes planes(channels * planeBytes);
            for (size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<uint8_t>(i * 7 + 1);
            // With 0 pixels just the 8 guard bytes remain.
            Bytes row(channels * pixels + 8, 0xEE);
            interleaveRow(planes.data(), planeBytes, channels, pixels, row.data());
            for (uint32_t x = 0; x < pixels; ++x)
                for (uint32_t c = 0; c < channels; ++c)
                    ASSERT_EQ(row[x * channels + c], planes[c * planeBytes + x])
                        << channels << " channels, " << pixels << " pixels, pixel " << x;
            for (size_t i = channels * pixels; i < row.size(); ++i)
                ASSERT_EQ(row[i], 0xEE) << channels << " channels, " << pixels << " pixels";
        }
    }
}

}  // namespace
