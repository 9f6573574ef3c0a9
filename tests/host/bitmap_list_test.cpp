// Bitmap lists: built by the host, read by the filter through count and item.
#include <cstring>

#include <gtest/gtest.h>

#include "bitmap_helpers.h"
#include "host/host_kernel.h"
#include "host/host_ledger.h"
#include "host/host_list.h"
#include "support/host_checks.h"

namespace {

using hosttest::makeBitmap;
using hosttest::pixel;
using psdtest::LedgerGuard;

// Appending hands a bitmap's storage to the list, and reading an item gives a record that points
// into that storage without the allocated flag. The ledger readings around the item operations
// show that borrowed records leave the number of live bitmaps unchanged.
TEST(BitmapList, ItemsShareStorageWithoutOwningIt) {
    LedgerGuard guard;
    host::OwnedList list;
    ASSERT_NE(list.get(), nullptr);
    for (int32_t i = 0; i < 3; ++i) {
        // The layers are 4, 5 and 6 pixels wide and filled with 1, 2 and 3 times 0x010203, so item
        // 2 is recognised by width 6 and colour 0x030609.
        host::OwnedBitmap layer = makeBitmap(4 + i, 2, 24);
        ASSERT_EQ(hostBitmapFill(layer.get(), 0x010203u * static_cast<uint32_t>(i + 1)), HOST_OK);
        ASSERT_EQ(list.append(layer), HOST_OK);
        EXPECT_EQ(layer->pixels, nullptr) << "the list took the storage";
    }
    int32_t count = -1;
    ASSERT_EQ(hostListCount(list.get(), &count), HOST_OK);
    EXPECT_EQ(count, 3);

    HostLedger before{}, after{};
    hostLedgerRead(&before);
    HostBitmap item;
    // The record starts as junk, so the fields checked below must come from hostListGetItem.
    std::memset(&item, 0xC3, sizeof item);
    ASSERT_EQ(hostListGetItem(list.get(), 2, &item), HOST_OK);
    EXPECT_EQ(item.width, 6);
    EXPECT_EQ(item.flags & HOST_BITMAP_ALLOCATED, 0u);
    EXPECT_EQ(pixel(item, 5, 1), 0x030609u);
    HostBitmap copy;
    ASSERT_EQ(hostBitmapCopy(&copy, &item), HOST_OK);
    hostBitmapFree(&copy);
    hostBitmapFree(&item);  // not its storage: nothing happens
    EXPECT_EQ(item.width, 6);
    ASSERT_EQ(hostListGetItem(list.get(), 2, &item), HOST_OK);
    EXPECT_EQ(pixel(item, 0, 0), 0x030609u) << "the list's storage is still there";
    // Taking this record would give one storage two owners, so append has to refuse it.
    EXPECT_NE(hostListAppend(list.get(), &item), HOST_OK) << "storage the record does not own";
    hostLedgerRead(&after);
    EXPECT_EQ(after.liveBitmaps, before.liveBitmaps);
}

TEST(BitmapList, RefusalsAndEmptyList) {
    LedgerGuard guard;
    host::OwnedList list;
    int32_t count = -1;
    ASSERT_EQ(hostListCount(list.get(), &count), HOST_OK);
    EXPECT_EQ(count, 0);
    HostBitmap item;
    // On an empty list index 0 is already out of range, as are its neighbours on both sides.
    for (int32_t index : {-1, 0, 1}) EXPECT_NE(hostListGetItem(list.get(), index, &item), HOST_OK) << index;
    EXPECT_NE(hostListGetItem(nullptr, 0, &item), HOST_OK);
    EXPECT_NE(hostListGetItem(list.get(), 0, nullptr), HOST_OK);
    EXPECT_NE(hostListCount(nullptr, &count), HOST_OK);
    EXPECT_NE(hostListCount(list.get(), nullptr), HOST_OK);
    EXPECT_NE(hostListAppend(list.get(), nullptr), HOST_OK);
    EXPECT_NE(hostListAppend(nullptr, &item), HOST_OK);
    hostListDestroy(nullptr);

    HostBitmap description;
    ASSERT_EQ(hostBitmapInit(&description, 0, 0, 8), HOST_OK);
    EXPECT_EQ(hostListAppend(list.get(), &description), HOST_OK) << "an empty layer is a layer";
    ASSERT_EQ(hostListGetItem(list.get(), 0, &item), HOST_OK);
    EXPECT_EQ(item.width, 0);
}

// Whole-bitmap operations in place on an item make storage of the record's
// own and leave the list's storage alone.
TEST(BitmapList, InPlaceOperationsOnAnItemLeaveTheListIntact) {
    LedgerGuard guard;
    host::OwnedList list;
    host::OwnedBitmap layer = makeBitmap(3, 2, 8);
    hosttest::paint(*layer, [](int32_t x, int32_t y) { return static_cast<uint32_t>(10 * y + x); });
    ASSERT_EQ(list.append(layer), HOST_OK);
    HostBitmap item;
    ASSERT_EQ(hostListGetItem(list.get(), 0, &item), HOST_OK);
    // Orientation 2 puts the last row first: once the 3 by 2 layer is reoriented, pixel (0, 0)
    // holds 10 * 1 + 0 = 10.
    item.orientation = 2;
    ASSERT_EQ(hostBitmapReorient(&item, &item, 0), HOST_OK);
    EXPECT_NE(item.flags & HOST_BITMAP_ALLOCATED, 0u);
    EXPECT_EQ(pixel(item, 0, 0), 10u);
    // The item now owns what the operation allocated, so it is freed before the record is reused.
    hostBitmapFree(&item);
    ASSERT_EQ(hostListGetItem(list.get(), 0, &item), HOST_OK);
    ASSERT_EQ(hostBitmapConvertDepth(&item, &item, 24, 6, 0, 0, 0, 0, 0), HOST_OK);
    // The pixel at (2, 1) was 10 * 1 + 2 = 12, or 0x0C, now repeated in the three colour bytes.
    EXPECT_EQ(pixel(item, 2, 1), 0x0C0C0Cu);
    hostBitmapFree(&item);
    ASSERT_EQ(hostListGetItem(list.get(), 0, &item), HOST_OK);
    EXPECT_EQ(item.bitsPerPixel, 8);
    EXPECT_EQ(pixel(item, 0, 0), 0u) << "the list's own rows are unchanged";
}

}  // namespace

namespace {

// Records of a list count against the live cap: a list of many empty layers
// meets the cap instead of the machine's memory, and gives everything back.
TEST(BitmapList, RecordsCountAgainstTheLiveCap) {
    LedgerGuard guard;
    HostLimits saved{};
    hostLimitsGet(&saved);
    const HostLimits limits{0, 10 * sizeof(HostBitmap)};
    hostLimitsSet(&limits);
    HostLedger empty{};
    hostLedgerRead(&empty);
    {
        // The inner scope destroys the list before the ledger is read again, so the comparison
        // sees its bytes returned.
        host::OwnedList list;
        int32_t appended = 0;
        for (int32_t i = 0; i < 20; ++i) {
            HostBitmap description;
            // A 0 by 0 bitmap brings no pixels, so only the list's records use up the cap: ten of
            // the twenty appends fit and the eleventh ends the loop.
            ASSERT_EQ(hostBitmapInit(&description, 0, 0, 8), HOST_OK);
            if (hostListAppend(list.get(), &description) != HOST_OK) break;
            ++appended;
        }
        EXPECT_EQ(appended, 10);
    }
    HostLedger after{};
    hostLedgerRead(&after);
    EXPECT_EQ(after.liveBytes, empty.liveBytes) << "the records' bytes went back with the list";
    // The cap outlives the list, so the saved limits are put back for whatever runs next.
    hostLimitsSet(&saved);
}

}  // namespace
