// Row access: clipped to the row, nothing outside the bitmap.
#include <vector>

#include <gtest/gtest.h>

#include "bitmap_helpers.h"
#include "host/host_kernel.h"
#include "support/host_checks.h"

namespace {

using hosttest::makeBitmap;
using psdtest::LedgerGuard;

TEST(BitmapRows, CopiesAreClippedToTheRow) {
    LedgerGuard guard;
    host::OwnedBitmap bitmap = makeBitmap(10, 3, 8);  // 12 bytes a row
    // Longer than a row, so that counts above 12 have real bytes behind them. The values 1 to 20
    // differ from cleared storage and from the 0xEE filler.
    std::vector<uint8_t> source(20);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i + 1);
    // The limit is the padded row, not the width: the result is the smaller of count and 12 -
    // column, so column 5 leaves 7. Positions outside give 0 and not an error. The huge column
    // shows that column + count must not be added in 32 bits.
    struct Case {
        const char *what;
        int32_t row, column, count, expected;
    } cases[] = {
        {"whole row", 1, 0, 12, 12},         {"more than the row", 1, 0, 20, 12},
        {"from a column", 1, 5, 20, 7},      {"inside", 1, 2, 3, 3},
        {"last byte", 2, 11, 5, 1},          {"column at the end", 1, 12, 1, 0},
        {"negative column", 1, -1, 4, 0},    {"row above", -1, 0, 12, 0},
        {"row below", 3, 0, 12, 0},          {"zero count", 0, 0, 0, 0},
        {"negative count", 0, 0, -5, 0},     {"huge column", 0, INT32_MAX, INT32_MAX, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hostBitmapPutRow(bitmap.get(), source.data(), c.row, c.column, c.count), c.expected) << c.what;
        std::vector<uint8_t> out(20, 0xEE);
        EXPECT_EQ(hostBitmapGetRow(bitmap.get(), out.data(), c.row, c.column, c.count), c.expected) << c.what;
        // The row was written and read at the same column, so the output starts with source[0]
        // whatever the column is.
        for (int32_t i = 0; i < c.expected; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], source[static_cast<size_t>(i)]) << c.what;
        for (size_t i = static_cast<size_t>(c.expected); i < out.size(); ++i) {
            ASSERT_EQ(out[i], 0xEE) << c.what << ": byte " << i << " beyond the copy";
        }
    }
    std::vector<uint8_t> out(12);
    EXPECT_EQ(hostBitmapGetRowData(bitmap.get(), out.data(), 2, 12), 12);
    EXPECT_EQ(out[11], 1) << "written by the last-byte case";
}

// Unusable records and null buffers give a negative result, which keeps them apart from the 0 of a
// fully clipped copy.
TEST(BitmapRows, RecordsWithoutUsableStorageFail) {
    LedgerGuard guard;
    uint8_t buffer[64] = {};
    HostBitmap description;
    ASSERT_EQ(hostBitmapInit(&description, 4, 4, 8), HOST_OK);
    EXPECT_LT(hostBitmapGetRow(&description, buffer, 0, 0, 4), 0);
    EXPECT_LT(hostBitmapPutRow(&description, buffer, 0, 0, 4), 0);
    EXPECT_LT(hostBitmapGetRow(nullptr, buffer, 0, 0, 4), 0);

    host::OwnedBitmap bitmap = makeBitmap(4, 4, 8);
    EXPECT_LT(hostBitmapGetRow(bitmap.get(), nullptr, 0, 0, 4), 0);
    // Size fields changed behind the host's back are not trusted.
    HostBitmap grown = *bitmap;
    // Row 999 is within the stated height but far beyond the 16 bytes of pixels that this record
    // borrows.
    grown.height = 1000;
    EXPECT_LT(hostBitmapGetRow(&grown, buffer, 999, 0, 4), 0);
    HostBitmap wider = *bitmap;
    // Width and row length agree with each other here, so the call can be refused only by
    // comparing them with the real storage.
    wider.width = 64;
    wider.bytesPerLine = 64;
    EXPECT_LT(hostBitmapPutRow(&wider, buffer, 3, 0, 64), 0);
}

}  // namespace
