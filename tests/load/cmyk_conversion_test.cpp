/*
 * Checks the conversion of stored CMYK samples to RGB within one buffer. Each case of a table runs
 * twice, with four channels and with a fifth that must be carried along. Further tests convert
 * several pixels at once and none at all. Results are read from the front of the row, since the
 * output is shorter than the input.
 */
#include <gtest/gtest.h>

#include "load/cmyk_conversion.h"
#include "support/psd_writer.h"

namespace {

using psdtest::Bytes;

struct CmykCase {
    const char *name;
    Bytes cmyk;  // stored samples: 0 full ink, 255 none
    Bytes rgb;
};

class CmykPixels : public ::testing::TestWithParam<CmykCase> {};

TEST_P(CmykPixels, FourChannels) {
    Bytes row = GetParam().cmyk;
    convertCmykRow(row.data(), 1, false);
    EXPECT_EQ(Bytes(row.begin(), row.begin() + 3), GetParam().rgb);
}

TEST_P(CmykPixels, FifthChannelFollowsUnchanged) {
    Bytes row = GetParam().cmyk;
    row.push_back(0x5A);
    convertCmykRow(row.data(), 1, true);
    Bytes expected = GetParam().rgb;
    expected.push_back(0x5A);
    EXPECT_EQ(Bytes(row.begin(), row.begin() + 4), expected);
}

// Each colour is its sample plus black less 255, not below 0: 200, 100 and 30 with black 100 give
// 45, 0 and 0.
INSTANTIATE_TEST_SUITE_P(
    Samples, CmykPixels,
    ::testing::Values(CmykCase{"no_ink_is_white", {255, 255, 255, 255}, {255, 255, 255}},
                      CmykCase{"full_cyan", {0, 255, 255, 255}, {0, 255, 255}},
                      CmykCase{"full_black", {200, 100, 255, 0}, {0, 0, 0}},
                      CmykCase{"sums_subtract_255", {200, 100, 30, 100}, {45, 0, 0}},
                      CmykCase{"sum_exactly_256", {1, 128, 255, 255}, {1, 128, 255}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(ConvertCmykRow, WholeRowInPlace) {
    // The output pixels close up to three bytes each, so the third is read from byte 8 and written
    // at byte 6.
    Bytes row = {255, 255, 255, 255, 0, 255, 255, 255, 10, 20, 30, 250};
    convertCmykRow(row.data(), 3, false);
    EXPECT_EQ(Bytes(row.begin(), row.begin() + 9), (Bytes{255, 255, 255, 0, 255, 255, 5, 15, 25}));
}

TEST(ConvertCmykRow, NoPixelsChangesNothing) {
    Bytes row = {1, 2, 3, 4, 5};
    convertCmykRow(row.data(), 0, true);
    EXPECT_EQ(row, (Bytes{1, 2, 3, 4, 5}));
}

}  // namespace
