// The command line's own values: byte sizes and --layer FILE@LEFT,TOP.
#include <gtest/gtest.h>

#include "cli/option_checks.h"
#include "report/usage_error.h"

namespace tooltest {
namespace {

TEST(OptionChecks, ByteSizesInPowersOf1024) {
    EXPECT_EQ(psdtool::parseByteSize("64k"), 65536u);
    EXPECT_EQ(psdtool::parseByteSize("3M"), 3u << 20);
    // The 64-bit type is needed: 2 shifted left by 30 is 2^31, too large for an int.
    EXPECT_EQ(psdtool::parseByteSize("2G"), uint64_t{2} << 30);
    EXPECT_EQ(psdtool::parseByteSize("0"), 0u);
    // The largest whole number of G that fits: 17179869183 is 2^34-1, which gives 2^64-2^30 bytes.
    EXPECT_EQ(psdtool::parseByteSize("17179869183G"), uint64_t{17179869183} << 30);
    EXPECT_EQ(psdtool::parseByteSize("17179869184G"), std::nullopt);  // 2^64 bytes
    // One suffix letter is taken, and text left over after it makes the whole value invalid.
    EXPECT_EQ(psdtool::parseByteSize("64MB"), std::nullopt);
}

TEST(OptionChecks, LayerArgumentsTakeTheirPlaceFromTheLastAt) {
    struct Case {
        const char *text;
        const char *file;
        int32_t left, top;
    };
    for (const Case &c : {Case{"a.png", "a.png", 0, 0}, Case{"a.png@3,4", "a.png", 3, 4},
                          Case{"a.png@-3,-4", "a.png", -3, -4}, Case{"x@y.png@1,2", "x@y.png", 1, 2},
                          Case{"a.png@1", "a.png@1", 0, 0}, Case{"icon@2x.png", "icon@2x.png", 0, 0}}) {
        const psdtool::LayerArgument argument = psdtool::parseLayerArgument(c.text);
        EXPECT_EQ(argument.file, c.file) << c.text;
        EXPECT_EQ(argument.look.left, c.left) << c.text;
        EXPECT_EQ(argument.look.top, c.top) << c.text;
        // The rest of the look is the default one.
        EXPECT_EQ(argument.look.opacity, 255) << c.text;
        EXPECT_EQ(argument.look.clipping, 0) << c.text;
        EXPECT_TRUE(argument.look.normalUnclipped()) << c.text;
    }
}

TEST(OptionChecks, APlaceThatIsNotTwoNumbersIsNamed) {
    // Each has a comma after the last @, so it is refused and not taken as a file name.
    // 99999999999 is a number, but does not fit the 32-bit position.
    for (const char *text : {"layer-001.png@a,b", "a.png@1,b", "a.png@1,2,3", "a.png@,2", "a.png@99999999999,0",
                             "a.png@1,"}) {
        try {
            psdtool::parseLayerArgument(text);
            ADD_FAILURE() << text << ": taken";
        } catch (const psdtool::UsageError &error) {
            const std::string given = text;
            // For "a.png@1,2,3" this is "1,2,3": the message has to quote the whole place, not
            // only the part that failed.
            const std::string place = given.substr(given.rfind('@') + 1);
            EXPECT_EQ(std::string(error.what()),
                      "bad position '" + place + "' in '" + given + "' (expected @LEFT,TOP)");
        }
    }
}

}  // namespace
}  // namespace tooltest
