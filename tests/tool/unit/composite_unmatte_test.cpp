// Colours stored on white, unmatted: (c + a - max) * max / a, rounded and clamped.
#include <gtest/gtest.h>

#include "rows/composite_unmatte.h"

namespace tooltest {
namespace {

TEST(CompositeAlpha, WhiteMatteComesOut) {
    EXPECT_EQ(psdtool::removeWhiteMatte(127, 128, 255), 0);
    EXPECT_EQ(psdtool::removeWhiteMatte(255, 128, 255), 255);
    EXPECT_EQ(psdtool::removeWhiteMatte(200, 100, 255), 115);  // (200 + 100 - 255) * 255 / 100 = 114.75
    EXPECT_EQ(psdtool::removeWhiteMatte(30, 0, 255), 30);
    EXPECT_EQ(psdtool::removeWhiteMatte(0, 255, 255), 0);
    EXPECT_EQ(psdtool::removeWhiteMatte(40000, 32768, 65535), 14466);  // 7233 * 65535 / 32768
}

}  // namespace
}  // namespace tooltest
