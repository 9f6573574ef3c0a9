// RGB + alpha to RGBA and back, at every width around the wide steps: each
// pixel lands where it belongs and nothing is written past the row.
#include <gtest/gtest.h>

#include <vector>

#include "formats/alpha_rows.h"

namespace tooltest {
namespace {

TEST(AlphaRows, JoinAndSplitEveryWidthAroundTheSteps) {
    for (int32_t width : {1, 2, 17, 18, 19, 33, 34, 35, 50, 101}) {
        SCOPED_TRACE(width);
        const size_t n = static_cast<size_t>(width);
        // The output gets 8 spare bytes set to 0xEE; a write beyond the row's 4 x width bytes
        // would change them.
        std::vector<uint8_t> rgb(3 * n), alpha(n), rgba(4 * n + 8, 0xEE);
        // Neighbouring samples differ (1, 8, 15, ...), so a swapped channel or shifted pixel
        // shows. The values wrap at 256.
        for (size_t i = 0; i < 3 * n; ++i) rgb[i] = static_cast<uint8_t>(i * 7 + 1);
        // Runs down from 200 to 100 at the widest row, so it never wraps and never equals the 0xEE
        // filler.
        for (size_t i = 0; i < n; ++i) alpha[i] = static_cast<uint8_t>(200 - i);
        psdtool::joinAlpha(rgb.data(), alpha.data(), rgba.data(), width);
        for (size_t x = 0; x < n; ++x) {
            for (size_t k = 0; k < 3; ++k) EXPECT_EQ(rgba[4 * x + k], rgb[3 * x + k]) << x;
            EXPECT_EQ(rgba[4 * x + 3], alpha[x]) << x;
        }
        for (size_t i = 4 * n; i < rgba.size(); ++i) EXPECT_EQ(rgba[i], 0xEE) << "past the row";

        // Splitting what was just joined must give back both inputs, with spare bytes behind each
        // output again.
        std::vector<uint8_t> rgbBack(3 * n + 8, 0xEE), alphaBack(n + 8, 0xEE);
        psdtool::splitAlpha(rgba.data(), rgbBack.data(), alphaBack.data(), width);
        EXPECT_EQ(std::vector<uint8_t>(rgbBack.begin(), rgbBack.begin() + 3 * n), rgb);
        EXPECT_EQ(std::vector<uint8_t>(alphaBack.begin(), alphaBack.begin() + n), alpha);
        for (size_t i = 3 * n; i < rgbBack.size(); ++i) EXPECT_EQ(rgbBack[i], 0xEE) << "past the colours";
        for (size_t i = n; i < alphaBack.size(); ++i) EXPECT_EQ(alphaBack[i], 0xEE) << "past the alphas";
    }
}

}  // namespace
}  // namespace tooltest
