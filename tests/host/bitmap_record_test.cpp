// Bitmap records: descriptions, storage, locks, palettes, fill and copy.
#include <cstring>

#include <gtest/gtest.h>

#include "bitmap_helpers.h"
#include "host/host_imaging.h"
#include "host/host_kernel.h"
#include "host/host_ledger.h"
#include "support/host_checks.h"

namespace {

using hosttest::makeBitmap;
using hosttest::pixel;
using psdtest::LedgerGuard;

// A record full of garbage, as hostMemAlloc hands it out.
HostBitmap *garbageRecord() {
    // The caller hands the record back with hostMemFree. Its pixels field is a wild non-null
    // pointer, so a function that tried to release the old contents would not go unnoticed.
    auto *record = static_cast<HostBitmap *>(hostMemAlloc(sizeof(HostBitmap)));
    std::memset(record, 0xA5, sizeof(HostBitmap));
    return record;
}

TEST(BitmapRecord, InitSizesEveryDepth) {
    LedgerGuard guard;
    // A row is rounded up to whole groups of 32 bits: 33 pixels at 1 bit give (33 + 31) / 32 = 2
    // groups, or 8 bytes. The last two cases reach the limits: INT32_MAX pixels at 1 bit overflow
    // a signed 32-bit sum once 31 is added, and 536870911 pixels at 32 bits give the longest
    // padded row that fits, INT32_MAX - 3.
    struct Case {
        int32_t width, height, depth, bytesPerLine;
    } cases[] = {
        {1, 1, 1, 4},    {32, 2, 1, 4},    {33, 2, 1, 8},    {1, 1, 4, 4},    {8, 1, 4, 4},   {9, 1, 4, 8},
        {3, 1, 8, 4},    {4, 1, 8, 4},     {5, 1, 8, 8},     {1, 1, 16, 4},   {3, 1, 16, 8},  {1, 1, 24, 4},
        {3, 2, 24, 12},  {5, 1, 24, 16},   {1, 1, 32, 4},    {7, 1, 32, 28},  {0, 5, 8, 0},   {5, 0, 24, 16},
        {INT32_MAX, 1, 1, 268435456}, {536870911, 1, 32, INT32_MAX - 3},
    };
    // The same record serves all cases, so an init must also replace what the previous case left
    // in it.
    HostBitmap *record = garbageRecord();
    for (const Case &c : cases) {
        ASSERT_EQ(hostBitmapInit(record, c.width, c.height, c.depth), HOST_OK) << c.width << "x" << c.depth;
        EXPECT_EQ(record->width, c.width);
        EXPECT_EQ(record->height, c.height);
        EXPECT_EQ(record->bitsPerPixel, c.depth);
        EXPECT_EQ(record->bytesPerLine, c.bytesPerLine) << c.width << "x" << c.depth;
        EXPECT_EQ(record->flags, 0u);
        EXPECT_EQ(record->pixels, nullptr);
        EXPECT_EQ(record->orientation, 0);
        hostBitmapFree(record);  // a description costs nothing
    }
    // hostBitmapFree leaves the record's own memory alone, which is why the loop can go on using
    // it and it is released here.
    hostMemFree(record);
}

TEST(BitmapRecord, InitRefusesUnsoundDescriptions) {
    LedgerGuard guard;
    // Besides negative sizes and unsupported depths, the table holds rows that are too long.
    // 536870912 pixels of 4 bytes make 2147483648 bytes, one more than INT32_MAX, and INT32_MAX
    // pixels at 8 bits reach the same figure through padding.
    struct Case {
        int32_t width, height, depth;
    } cases[] = {
        {-1, 1, 8}, {1, -1, 8}, {1, 1, 0}, {1, 1, 2}, {1, 1, 12}, {1, 1, 48},
        {536870912, 1, 32}, {INT32_MAX, 1, 8}, {INT32_MAX, 1, 24},
    };
    HostBitmap record;
    for (const Case &c : cases) {
        EXPECT_NE(hostBitmapInit(&record, c.width, c.height, c.depth), HOST_OK) << c.width << "x" << c.depth;
        // The record starts uninitialised, so a refused init must itself write the null pointer
        // and the zero flags.
        EXPECT_EQ(record.pixels, nullptr);
        EXPECT_EQ(record.flags, 0u);
    }
    EXPECT_NE(hostBitmapInit(nullptr, 1, 1, 8), HOST_OK);
}

TEST(BitmapRecord, DefaultPalettesAndRanges) {
    LedgerGuard guard;
    HostBitmap record;
    ASSERT_EQ(hostBitmapInit(&record, 1, 1, 1), HOST_OK);
    EXPECT_EQ(record.colorCount, 2);
    // Entries take 4 bytes. The AND of three bytes is 0xFF only when all three are, and the OR
    // below is 0 only when all three are.
    EXPECT_EQ(record.palette[0] & record.palette[1] & record.palette[2], 0xFF) << "entry 0 white";
    EXPECT_EQ(record.palette[4] | record.palette[5] | record.palette[6], 0) << "entry 1 black";
    ASSERT_EQ(hostBitmapInit(&record, 1, 1, 8), HOST_OK);
    EXPECT_EQ(record.colorCount, 256);
    EXPECT_EQ(hostBitmapIsGray(&record), 1);
    ASSERT_EQ(hostBitmapInit(&record, 1, 1, 16), HOST_OK);
    // The range defaults to the full 16 bits, in bit positions as well as in values.
    EXPECT_EQ(record.lowBit, 0);
    EXPECT_EQ(record.highBit, 15);
    EXPECT_EQ(record.lowValue, 0);
    EXPECT_EQ(record.highValue, 65535);
}

TEST(BitmapRecord, AllocateFreeAndClearedRecords) {
    LedgerGuard guard;
    HostBitmap cleared;
    std::memset(&cleared, 0, sizeof cleared);
    // An unlock without a lock is accepted, on a zeroed record too.
    EXPECT_EQ(hostBitmapUnlock(&cleared), HOST_OK);
    hostBitmapFree(&cleared);
    hostBitmapFree(nullptr);
    EXPECT_NE(hostBitmapAllocate(&cleared, 1), HOST_OK) << "a cleared record describes nothing allocatable";

    HostBitmap bitmap;
    ASSERT_EQ(hostBitmapInit(&bitmap, 5, 3, 24), HOST_OK);
    ASSERT_EQ(hostBitmapAllocate(&bitmap, 1), HOST_OK);
    EXPECT_NE(bitmap.flags & HOST_BITMAP_ALLOCATED, 0u);
    EXPECT_EQ(bitmap.memoryKind, 1);
    for (int32_t y = 0; y < 3; ++y) {
        // Five pixels of 3 bytes fill 15 of the 16 bytes in a row; the padding byte is not looked
        // at.
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(pixel(bitmap, x, y), 0u) << "storage is cleared";
    }
    EXPECT_EQ(hostBitmapLock(&bitmap), HOST_OK);
    EXPECT_EQ(hostBitmapLock(&bitmap), HOST_OK);
    EXPECT_EQ(bitmap.lockCount, 2);
    EXPECT_EQ(hostBitmapUnlock(&bitmap), HOST_OK);
    EXPECT_EQ(hostBitmapUnlock(&bitmap), HOST_OK);
    // One unlock more than there were locks: it succeeds, and the count stays at 0 instead of
    // going negative.
    EXPECT_EQ(hostBitmapUnlock(&bitmap), HOST_OK);
    EXPECT_EQ(bitmap.lockCount, 0);
    hostBitmapFree(&bitmap);
    EXPECT_EQ(bitmap.flags & HOST_BITMAP_ALLOCATED, 0u);
    EXPECT_EQ(bitmap.pixels, nullptr);
    EXPECT_EQ(bitmap.width, 5) << "the description stays";
}

TEST(BitmapRecord, PaletteOperationsAndGreyTest) {
    LedgerGuard guard;
    HostBitmap bitmap;
    ASSERT_EQ(hostBitmapInit(&bitmap, 2, 2, 8), HOST_OK);
    // A value that differs from both 256 and the 2 entries put below, so that any change to the
    // count shows.
    bitmap.colorCount = 7;
    uint8_t entries[8] = {10, 20, 30, 0, 40, 50, 60, 0};
    ASSERT_EQ(hostBitmapPutColors(&bitmap, entries, 2), HOST_OK);
    EXPECT_EQ(0, std::memcmp(bitmap.palette, entries, 8));
    EXPECT_EQ(bitmap.colorCount, 7) << "the caller keeps the colour count";
    EXPECT_EQ(hostBitmapIsGray(&bitmap), 0);
    ASSERT_EQ(hostBitmapGrayPalette(&bitmap), HOST_OK);
    EXPECT_EQ(hostBitmapIsGray(&bitmap), 1);
    // Byte 1 of entry 200. On the grey ramp the three colour bytes of an entry equal its index.
    EXPECT_EQ(bitmap.palette[4 * 200 + 1], 200);
    bitmap.palette[4 * 255 + 2] = 254;
    EXPECT_EQ(hostBitmapIsGray(&bitmap), 0) << "one entry off the ramp";

    // Large enough for 257 entries, so the refusal below is about the count, one above the 256
    // that the palette holds, and not about the buffer.
    uint8_t many[257 * 4] = {};
    EXPECT_NE(hostBitmapPutColors(&bitmap, many, 257), HOST_OK);
    EXPECT_NE(hostBitmapPutColors(&bitmap, many, -1), HOST_OK);
    EXPECT_NE(hostBitmapPutColors(&bitmap, nullptr, 1), HOST_OK);
    EXPECT_EQ(hostBitmapPutColors(&bitmap, many, 256), HOST_OK);

    HostBitmap grey24;
    ASSERT_EQ(hostBitmapInit(&grey24, 2, 2, 24), HOST_OK);
    // The palette can be written at this depth, but the grey test looks at the depth as well and
    // still answers 0.
    ASSERT_EQ(hostBitmapGrayPalette(&grey24), HOST_OK);
    EXPECT_EQ(hostBitmapIsGray(&grey24), 0) << "only 8-bit bitmaps are grey";
    EXPECT_EQ(hostBitmapIsGray(nullptr), 0);
}

TEST(BitmapRecord, FillEveryDepth) {
    LedgerGuard guard;
    // The colour is 0xRRGGBB and is reduced to what the depth can hold. Pure red at 8 bits becomes
    // 0.299 * 255, or 76; a grey level of 1 at 16 bits becomes 257, so that 255 reaches 65535. At
    // 1 bit white is index 0, as in the default palette, and at 32 bits the low byte is filled
    // with 0xFF.
    struct Case {
        int32_t depth;
        uint32_t colour;
        uint32_t expected;
    } cases[] = {
        {8, 0xFFFFFF, 255},          {8, 0x000000, 0},      {8, 0x808080, 128},  {8, 0xFF0000, 76},
        {16, 0xFFFFFF, 65535},       {16, 0x010101, 257},   {24, 0x123456, 0x123456},
        {32, 0x123456, 0x123456FF},  {1, 0xFFFFFF, 0},      {1, 0x000000, 1},    {4, 0xFFFFFF, 15},
    };
    for (const Case &c : cases) {
        // With 13 pixels the row ends in the middle of a byte at 1 and at 4 bits.
        host::OwnedBitmap bitmap = makeBitmap(13, 3, c.depth);
        ASSERT_EQ(hostBitmapFill(bitmap.get(), c.colour), HOST_OK);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 13; ++x) {
                ASSERT_EQ(pixel(*bitmap, x, y), c.expected) << c.depth << " " << std::hex << c.colour;
            }
        }
    }
    host::OwnedBitmap indexed = makeBitmap(4, 1, 8);
    uint8_t entries[12] = {0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};  // black, red, blue
    ASSERT_EQ(hostBitmapPutColors(indexed.get(), entries, 3), HOST_OK);
    // hostBitmapPutColors leaves the count as it was, so the caller states that three entries are
    // in use.
    indexed->colorCount = 3;
    // Blue 0xF0 is 15 away from the pure blue of entry 2 and 240 away from black.
    ASSERT_EQ(hostBitmapFill(indexed.get(), 0x0000F0), HOST_OK);
    EXPECT_EQ(pixel(*indexed, 0, 0), 2u) << "nearest palette entry";

    HostBitmap description;
    ASSERT_EQ(hostBitmapInit(&description, 4, 4, 8), HOST_OK);
    EXPECT_NE(hostBitmapFill(&description, 0), HOST_OK) << "no storage";
}

TEST(BitmapRecord, CopyOverGarbageIsIndependent) {
    LedgerGuard guard;
    host::OwnedBitmap source = makeBitmap(6, 4, 24);
    hosttest::paint(*source, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 16 + y); });
    // Values other than the defaults, so that the copy is seen to carry these fields over.
    source->orientation = 2;
    source->xResolution = 300;
    HostBitmap *copy = garbageRecord();
    ASSERT_EQ(hostBitmapCopy(copy, source.get()), HOST_OK);
    EXPECT_NE(copy->pixels, source->pixels);
    EXPECT_NE(copy->flags & HOST_BITMAP_ALLOCATED, 0u);
    EXPECT_EQ(copy->orientation, 2);
    EXPECT_EQ(copy->xResolution, 300);
    EXPECT_EQ(copy->lockCount, 0);
    // Written after the copy was made; had the two records shared storage, the copy's first pixel
    // would turn white too.
    hosttest::setPixel(*source, 0, 0, 0xFFFFFF);
    EXPECT_EQ(pixel(*copy, 0, 0), 0u);
    EXPECT_EQ(pixel(*copy, 5, 3), 5u * 16 + 3);
    // Releases the copied pixels and keeps the record, which is the destination again below.
    hostBitmapFree(copy);

    HostBitmap description;
    ASSERT_EQ(hostBitmapInit(&description, 3, 3, 8), HOST_OK);
    ASSERT_EQ(hostBitmapCopy(copy, &description), HOST_OK);
    EXPECT_EQ(copy->pixels, nullptr) << "a description copies as a description";
    EXPECT_EQ(copy->flags, 0u);

    // A plain struct copy that borrows the source's pixels, so it must not be freed. Six pixels at
    // 24 bits take 20 bytes with padding, and 24 no longer agrees with the width.
    HostBitmap bad = *source;
    bad.bytesPerLine += 4;
    EXPECT_NE(hostBitmapCopy(copy, &bad), HOST_OK) << "size fields that disagree";
    EXPECT_NE(hostBitmapCopy(copy, nullptr), HOST_OK);
    EXPECT_NE(hostBitmapCopy(nullptr, source.get()), HOST_OK);
    hostMemFree(copy);
}

// Zero-width and zero-height bitmaps (empty layers) pass every operation.
TEST(BitmapRecord, EmptyBitmapsGoThroughEveryOperation) {
    LedgerGuard guard;
    for (auto [width, height] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
        for (int32_t depth : {8, 24}) {
            host::OwnedBitmap bitmap = makeBitmap(width, height, depth);
            EXPECT_EQ(hostBitmapFill(bitmap.get(), 0xFFFFFF), HOST_OK);
            host::OwnedBitmap copy;
            EXPECT_EQ(hostBitmapCopy(copy.get(), bitmap.get()), HOST_OK);
            // Orientation 5 stores displayed columns as rows, so turning it top-first swaps the
            // sides: 0 x 5 becomes 5 x 0.
            bitmap->orientation = 5;
            EXPECT_EQ(hostBitmapReorient(bitmap.get(), bitmap.get(), 0), HOST_OK);
            EXPECT_EQ(bitmap->width, height);
            for (int32_t to : {1, 8, 16, 24, 32}) {
                // Converts in place, so each depth starts from the result of the one before: 1,
                // then 8, 16, 24 and 32.
                EXPECT_EQ(hostBitmapConvertDepth(copy.get(), copy.get(), to, 6, 0, 0, 0, 0, 0), HOST_OK) << to;
            }
            HostBitmap records[3];
            HostBitmap *planes[3] = {&records[0], &records[1], &records[2]};
            // Fills the three records through the pointers. It has to succeed, because the merge
            // and the inversion below read them.
            ASSERT_EQ(hostColorSeparate(bitmap.get(), planes, 0), HOST_OK);
            HostBitmap merged;
            EXPECT_EQ(hostColorMerge(&merged, planes, HOST_MERGE_RGB), HOST_OK);
            EXPECT_EQ(hostInvert(&records[0]), HOST_OK);
            hostBitmapFree(&merged);
            // The planes and the merged bitmap are plain records without a wrapper, so they are
            // freed by hand even though they are empty.
            for (HostBitmap &r : records) hostBitmapFree(&r);
        }
    }
}

}  // namespace
