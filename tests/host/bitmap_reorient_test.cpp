// Reorientation: each stored orientation back to top-first, and every
// orientation reached from top-first and back.
#include <vector>

#include <gtest/gtest.h>

#include "bitmap_helpers.h"
#include "host/host_kernel.h"
#include "support/host_checks.h"

namespace {

using hosttest::makeBitmap;
using hosttest::pixel;
using psdtest::LedgerGuard;

// A displayed image, width 5 and height 3, with a distinct value per pixel.
constexpr int32_t kWidth = 5, kHeight = 3;
// The value runs from 0 to 14, so it fits 4 bits as it is. A single bit cannot tell 15 pixels
// apart, so depth 1 uses a pattern of period 3 that shifts by two from row to row. The mask is
// built from 1ull because a 32-bit 1 cannot be shifted by 32.
uint32_t shown(int32_t x, int32_t y, int32_t depth) {
    uint32_t v = static_cast<uint32_t>(y * kWidth + x);
    return depth == 1 ? (x + y * 2) % 3 == 0 : depth == 4 ? v % 16 : v * 0x010203u & ((1ull << depth) - 1);
}

// Displayed (x, y) of stored (column, row), written out per orientation.
void displayedOf(int32_t orientation, int32_t column, int32_t row, int32_t &x, int32_t &y) {
    // For example, stored (0, 0) in orientation 5 is displayed at (0, 2), the bottom left corner.
    switch (orientation) {
    case 0: x = column, y = row; break;
    case 2: x = column, y = kHeight - 1 - row; break;
    case 4: x = row, y = column; break;                               // left column, top down
    case 5: x = row, y = kHeight - 1 - column; break;                 // left column, bottom up
    case 7: x = kWidth - 1 - row, y = column; break;                  // right column, top down
    default: x = kWidth - 1 - row, y = kHeight - 1 - column; break;   // right column, bottom up
    }
}

// Works backwards from the display: each stored pixel is given the value seen at its displayed
// place. This keeps the expected data independent of hostBitmapReorient.
host::OwnedBitmap storedAs(int32_t orientation, int32_t depth) {
    bool transposed = orientation >= 4;
    // From orientation 4 on a stored row is a displayed column, so the bitmap is 3 wide and 5
    // high.
    host::OwnedBitmap bitmap = makeBitmap(transposed ? kHeight : kWidth, transposed ? kWidth : kHeight, depth);
    bitmap->orientation = orientation;
    hosttest::paint(*bitmap, [&](int32_t column, int32_t row) {
        int32_t x, y;
        displayedOf(orientation, column, row, x, y);
        return shown(x, y, depth);
    });
    return bitmap;
}

// An ASSERT in here leaves just this helper; the calling test goes on with its next check.
void expectTopFirst(const HostBitmap &bitmap, int32_t depth, const char *what) {
    ASSERT_EQ(bitmap.width, kWidth) << what;
    ASSERT_EQ(bitmap.height, kHeight) << what;
    // The row length has to follow the new width. At 24 bits a stored row of 3 pixels takes 12
    // bytes, and the turned row of 5 takes 16.
    EXPECT_EQ(bitmap.bytesPerLine, ((kWidth * depth + 31) / 32) * 4) << what;
    EXPECT_EQ(bitmap.orientation, 0) << what;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) ASSERT_EQ(pixel(bitmap, x, y), shown(x, y, depth)) << what << " " << x << "," << y;
    }
}

TEST(BitmapReorient, EveryOrientationInPlaceToTopFirst) {
    LedgerGuard guard;
    for (int32_t depth : {1, 4, 8, 16, 24, 32}) {
        // Orientation 0 is included, so a bitmap that is already top-first must come through
        // unchanged.
        for (int32_t orientation : {0, 2, 4, 5, 7, 8}) {
            host::OwnedBitmap bitmap = storedAs(orientation, depth);
            ASSERT_EQ(hostBitmapReorient(bitmap.get(), bitmap.get(), 0), HOST_OK);
            std::string what = "depth " + std::to_string(depth) + " orientation " + std::to_string(orientation);
            expectTopFirst(*bitmap, depth, what.c_str());
            EXPECT_NE(bitmap->flags & HOST_BITMAP_ALLOCATED, 0u);
        }
    }
}

// Turns a top-first bitmap into each other orientation, compares it with one built directly in
// that orientation, and turns it back.
TEST(BitmapReorient, IntoAnotherRecordAndBack) {
    LedgerGuard guard;
    for (int32_t orientation : {2, 4, 5, 7, 8}) {
        host::OwnedBitmap top = storedAs(0, 8);
        host::OwnedBitmap turned;
        ASSERT_EQ(hostBitmapReorient(turned.get(), top.get(), orientation), HOST_OK);
        host::OwnedBitmap expected = storedAs(orientation, 8);
        ASSERT_EQ(turned->width, expected->width);
        ASSERT_EQ(turned->height, expected->height);
        EXPECT_EQ(turned->orientation, orientation);
        for (int32_t row = 0; row < turned->height; ++row) {
            // Compares whole rows, so the padding counts too: rows of 3 pixels have one padding
            // byte, which must be zero as in the cleared bitmap.
            EXPECT_EQ(hosttest::getRow(*turned, row), hosttest::getRow(*expected, row)) << orientation << " row " << row;
        }
        expectTopFirst(*top, 8, "source untouched");
        ASSERT_EQ(hostBitmapReorient(turned.get(), turned.get(), 0), HOST_OK);
        expectTopFirst(*turned, 8, "back");
    }
}

TEST(BitmapReorient, RefusesUnknownOrientationsAndMissingStorage) {
    LedgerGuard guard;
    host::OwnedBitmap bitmap = storedAs(0, 8);
    // An unknown target orientation; the next call has a valid target but an unknown orientation
    // in the source.
    EXPECT_NE(hostBitmapReorient(bitmap.get(), bitmap.get(), 3), HOST_OK);
    bitmap->orientation = 6;
    EXPECT_NE(hostBitmapReorient(bitmap.get(), bitmap.get(), 0), HOST_OK);
    HostBitmap description;
    ASSERT_EQ(hostBitmapInit(&description, 2, 2, 8), HOST_OK);
    // The sizes and both orientations are valid here, so the absence of pixels is what makes the
    // call fail.
    EXPECT_NE(hostBitmapReorient(&description, &description, 0), HOST_OK);
    EXPECT_NE(hostBitmapReorient(nullptr, bitmap.get(), 0), HOST_OK);
}

}  // namespace
