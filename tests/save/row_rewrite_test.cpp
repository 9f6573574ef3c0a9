// The in-place plane gather against a plain copy to a second buffer, on
// buffers of exactly the row's size so that a read past the row is caught.
#include <vector>

#include <gtest/gtest.h>

#include "save/row_rewrite.h"

namespace savetest {
namespace {

std::vector<uint8_t> numberedRow(size_t bytes) {
    std::vector<uint8_t> row(bytes);
    for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(i * 7 + 1);
    return row;
}

// Plane bytes at the front, every byte after them as it was.
std::vector<uint8_t> expectedGather(const std::vector<uint8_t> &row, uint32_t plane, uint32_t stride,
                                    uint32_t pixels) {
    std::vector<uint8_t> expected = row;
    for (uint32_t k = 0; k < pixels; ++k) expected[k] = row[plane + static_cast<size_t>(k) * stride];
    return expected;
}

TEST(GatherPlane, EveryPlaneOfEveryWidthMatchesAPlainCopy) {
    for (uint32_t stride : {1u, 2u, 3u, 4u}) {
        for (uint32_t pixels = 0; pixels <= 70; ++pixels) {
            for (uint32_t plane = 0; plane < stride; ++plane) {
                std::vector<uint8_t> row = numberedRow(static_cast<size_t>(pixels) * stride);
                const std::vector<uint8_t> expected = expectedGather(row, plane, stride, pixels);
                gatherPlane(row.data(), plane, stride, pixels);
                EXPECT_EQ(row, expected) << "stride " << stride << ", plane " << plane << ", " << pixels << " pixels";
            }
        }
    }
}

TEST(InvertRow, FlipsEveryBitOfTheGivenBytesOnly) {
    std::vector<uint8_t> row = {0x00, 0xFF, 0x5A, 0x81, 0x7E};
    invertRow(row.data(), 4);
    EXPECT_EQ(row, (std::vector<uint8_t>{0xFF, 0x00, 0xA5, 0x7E, 0x7E}));
}

}  // namespace
}  // namespace savetest
