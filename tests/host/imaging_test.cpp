// The imaging library: merge, separate and invert.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "bitmap_helpers.h"
#include "host/host_imaging.h"
#include "host/host_kernel.h"
#include "support/host_checks.h"

namespace {

using hosttest::makeBitmap;
using hosttest::paint;
using hosttest::pixel;
using psdtest::LedgerGuard;

// At this width an 8-bit row holds 7 bytes and a 24-bit row 21, neither a multiple of four, so
// pixels do not fill out an aligned line.
constexpr int32_t kWidth = 7, kHeight = 3;

// The remainder keeps each value within 8 bits, so it can be shifted into a packed pixel without
// spilling into its neighbour. Planes differ by 71 at the same position, which makes swapped
// planes show: at x 2, y 1 they hold 111, 182 and 253.
uint32_t sample(int plane, int32_t x, int32_t y) { return static_cast<uint32_t>((plane * 71 + x * 29 + y * 53) % 256); }

// The bitmaps own the storage while the table only borrows pointers to them, in the form the merge
// takes. Entries from count on stay unset, so a table built for three planes must not be read at
// index 3.
struct Planes {
    host::OwnedBitmap bitmaps[4];
    HostBitmap *table[4];
    explicit Planes(int count) {
        for (int i = 0; i < count; ++i) {
            bitmaps[i] = makeBitmap(kWidth, kHeight, 8);
            paint(*bitmaps[i], [i](int32_t x, int32_t y) { return sample(i, x, y); });
            table[i] = bitmaps[i].get();
        }
    }
};

TEST(Imaging, MergeRgbOverGarbage) {
    LedgerGuard guard;
    Planes planes(3);
    // Set on the first plane alone, this value has to turn up in the merged bitmap, which shows
    // where the merge takes its orientation from.
    planes.table[0]->orientation = 2;
    HostBitmap merged;
    // Every field of the destination starts as garbage, so a merge that trusted an old size or
    // pixel pointer would fail here. The record is output only.
    std::memset(&merged, 0x77, sizeof merged);
    ASSERT_EQ(hostColorMerge(&merged, planes.table, HOST_MERGE_RGB), HOST_OK);
    EXPECT_EQ(merged.bitsPerPixel, 24);
    EXPECT_EQ(merged.orientation, 2);
    EXPECT_NE(merged.flags & HOST_BITMAP_ALLOCATED, 0u);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            // Plane 0 lands in the top byte and plane 2 in the lowest. At x 2, y 1 the samples
            // 0x6F, 0xB6 and 0xFD make 0x6FB6FD.
            EXPECT_EQ(pixel(merged, x, y), sample(0, x, y) << 16 | sample(1, x, y) << 8 | sample(2, x, y));
        }
    }
    // The record is a plain structure, unlike the planes' OwnedBitmap, so storage the merge
    // allocated has to be released by hand before the guard's scope ends.
    hostBitmapFree(&merged);
}

// Rows merge in steps of several pixels and finish the rest one by one: every
// width around those steps gives each pixel its planes and leaves the row's
// padding zero.
TEST(Imaging, MergeRgbEveryWidthAroundTheSteps) {
    LedgerGuard guard;
    // Widths fall one below, on and one above 16, 32 and 48, where a stepping loop hands over to
    // its remainder. The last, 101, is six sixteens and five left over.
    for (int32_t width : {1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 49, 101}) {
        host::OwnedBitmap bitmaps[3];
        HostBitmap *table[3];
        for (int i = 0; i < 3; ++i) {
            bitmaps[i] = makeBitmap(width, 2, 8);
            paint(*bitmaps[i], [i](int32_t x, int32_t y) { return sample(i, x, y); });
            table[i] = bitmaps[i].get();
        }
        HostBitmap merged{};
        ASSERT_EQ(hostColorMerge(&merged, table, HOST_MERGE_RGB), HOST_OK);
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < width; ++x)
                EXPECT_EQ(pixel(merged, x, y), sample(0, x, y) << 16 | sample(1, x, y) << 8 | sample(2, x, y))
                    << width << ": " << x << "," << y;
            const uint8_t *row = merged.pixels + static_cast<size_t>(y) * merged.bytesPerLine;
            // Pixels take 3 * width bytes, so the check starts right behind them: at width 1 from
            // byte 3. When the pixels fill the line exactly, the loop has nothing to look at.
            for (int32_t i = 3 * width; i < merged.bytesPerLine; ++i) EXPECT_EQ(row[i], 0) << width << " padding";
        }
        hostBitmapFree(&merged);
    }
}

// Ink values (0 no ink): each colour is what its ink and black leave of 255.
TEST(Imaging, MergeYmckSubtractsInk) {
    LedgerGuard guard;
    // Red is 255 less cyan and black, green uses magenta and blue uses yellow. Inks 10, 20, 30 and
    // 40 give 185, 195 and 205, or 0xB9C3CD. Yellow 200 with black 100 would give -45, so blue
    // stops at 0 while red and green stay at 155.
    struct Case {
        uint8_t yellow, magenta, cyan, black;
        uint32_t rgb;
    } cases[] = {
        {0, 0, 0, 0, 0xFFFFFF},     {255, 255, 255, 255, 0x000000}, {0, 0, 255, 0, 0x00FFFF},
        {0, 0, 0, 100, 0x9B9B9B},   {10, 20, 30, 40, 0xB9C3CD},     {200, 0, 0, 100, 0x9B9B00},
    };
    for (const Case &c : cases) {
        host::OwnedBitmap planes[4];
        HostBitmap *table[4];
        // The merge knows the inks only by their place in the table, so this order is part of its
        // contract: yellow first, black last.
        const uint8_t inks[4] = {c.yellow, c.magenta, c.cyan, c.black};
        for (int i = 0; i < 4; ++i) {
            planes[i] = makeBitmap(2, 1, 8);
            paint(*planes[i], [&](int32_t, int32_t) { return uint32_t{inks[i]}; });
            table[i] = planes[i].get();
        }
        HostBitmap merged;
        ASSERT_EQ(hostColorMerge(&merged, table, HOST_MERGE_YMCK), HOST_OK);
        EXPECT_EQ(pixel(merged, 1, 0), c.rgb) << std::hex << c.rgb;
        hostBitmapFree(&merged);
    }
}

TEST(Imaging, MergeRefusesUnfitPlanes) {
    LedgerGuard guard;
    Planes planes(3);
    // No merge in this test is expected to succeed, so the record never receives storage and is
    // not freed.
    HostBitmap merged;
    EXPECT_NE(hostColorMerge(&merged, planes.table, 2), HOST_OK) << "unknown kind";
    EXPECT_NE(hostColorMerge(&merged, nullptr, HOST_MERGE_RGB), HOST_OK);
    EXPECT_NE(hostColorMerge(nullptr, planes.table, HOST_MERGE_RGB), HOST_OK);
    host::OwnedBitmap wide = makeBitmap(kWidth + 1, kHeight, 8);
    // Only the middle entry is swapped for each unfit plane, leaving its neighbours valid, so the
    // refusal can come only from that plane. The original bitmap stays owned by the Planes object.
    planes.table[1] = wide.get();
    EXPECT_NE(hostColorMerge(&merged, planes.table, HOST_MERGE_RGB), HOST_OK) << "sizes differ";
    host::OwnedBitmap deep = makeBitmap(kWidth, kHeight, 24);
    planes.table[1] = deep.get();
    EXPECT_NE(hostColorMerge(&merged, planes.table, HOST_MERGE_RGB), HOST_OK) << "not 8-bit";
    // Size and depth match the other planes here, but the record is only described and has no
    // pixels, so a check of dimensions alone would let it through.
    HostBitmap description;
    ASSERT_EQ(hostBitmapInit(&description, kWidth, kHeight, 8), HOST_OK);
    planes.table[1] = &description;
    EXPECT_NE(hostColorMerge(&merged, planes.table, HOST_MERGE_RGB), HOST_OK) << "no storage";
    HostBitmap *withNull[3] = {planes.table[0], nullptr, planes.table[2]};
    EXPECT_NE(hostColorMerge(&merged, withNull, HOST_MERGE_RGB), HOST_OK);
}

TEST(Imaging, SeparateGivesBlueGreenRed) {
    LedgerGuard guard;
    // Both depths run through the same expectations, because the separated planes must not depend
    // on how the colour was packed.
    for (int32_t depth : {24, 32}) {
        host::OwnedBitmap colour = makeBitmap(kWidth, kHeight, depth);
        paint(*colour, [depth](int32_t x, int32_t y) {
            uint32_t rgb = sample(0, x, y) << 16 | sample(1, x, y) << 8 | sample(2, x, y);
            // At 32 bits the colour sits in the upper three bytes: 0x6FB6FD becomes 0x6FB6FD40.
            // The low byte 0x40 belongs to no plane, and reading colours from the wrong bytes
            // would shift it into one.
            return depth == 24 ? rgb : rgb << 8 | 0x40;
        });
        colour->orientation = 5;
        HostBitmap records[3];
        // Garbage in the records shows that the separation fills in each description itself,
        // including depth, grey palette and orientation.
        std::memset(records, 0x99, sizeof records);
        HostBitmap *planes[3] = {&records[0], &records[1], &records[2]};
        ASSERT_EQ(hostColorSeparate(colour.get(), planes, 0), HOST_OK);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(records[i].bitsPerPixel, 8);
            EXPECT_EQ(hostBitmapIsGray(&records[i]), 1);
            EXPECT_EQ(records[i].orientation, 5);
            EXPECT_NE(records[i].flags & HOST_BITMAP_ALLOCATED, 0u);
        }
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                // The planes come out in the reverse of the merge's input order, so passing them
                // straight back to an RGB merge would swap red and blue.
                EXPECT_EQ(pixel(records[0], x, y), sample(2, x, y)) << "blue";
                EXPECT_EQ(pixel(records[1], x, y), sample(1, x, y)) << "green";
                EXPECT_EQ(pixel(records[2], x, y), sample(0, x, y)) << "red";
            }
        }
        // Each depth allocates three new planes into fresh records, so these are released before
        // the next pass.
        for (HostBitmap &r : records) hostBitmapFree(&r);
    }
}

// Like the merge, 24-bit rows separate in steps of several pixels and finish
// the rest one by one.
TEST(Imaging, SeparateEveryWidthAroundTheSteps) {
    LedgerGuard guard;
    // Widths around 16 exercise a remainder of none, one and fifteen pixels; 101 leaves five after
    // six sixteens.
    for (int32_t width : {1, 15, 16, 17, 33, 48, 101}) {
        host::OwnedBitmap colour = makeBitmap(width, 2, 24);
        paint(*colour,
              [](int32_t x, int32_t y) { return sample(0, x, y) << 16 | sample(1, x, y) << 8 | sample(2, x, y); });
        HostBitmap records[3]{};
        HostBitmap *planes[3] = {&records[0], &records[1], &records[2]};
        ASSERT_EQ(hostColorSeparate(colour.get(), planes, 0), HOST_OK);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < width; ++x)
                for (int i = 0; i < 3; ++i)  // blue, green, red
                    EXPECT_EQ(pixel(records[i], x, y), sample(2 - i, x, y)) << width << ": " << x;
        for (HostBitmap &r : records) hostBitmapFree(&r);
    }
}

TEST(Imaging, SeparateOtherDepthsThroughTheirColours) {
    LedgerGuard guard;
    host::OwnedBitmap grey = makeBitmap(3, 1, 8);
    // The three pixels are 0, 100 and 200. A grey has equal red, green and blue, so each plane
    // must show 200 at the last pixel.
    paint(*grey, [](int32_t x, int32_t) { return static_cast<uint32_t>(x * 100); });
    HostBitmap records[3];
    HostBitmap *planes[3] = {&records[0], &records[1], &records[2]};
    ASSERT_EQ(hostColorSeparate(grey.get(), planes, 0), HOST_OK);
    for (HostBitmap &r : records) {
        EXPECT_EQ(pixel(r, 2, 0), 200u);
        hostBitmapFree(&r);
    }
    // The depth is one that separates well elsewhere, so what remains to refuse is the missing
    // storage. The records were freed above and can be passed again.
    HostBitmap description;
    ASSERT_EQ(hostBitmapInit(&description, 3, 1, 24), HOST_OK);
    EXPECT_NE(hostColorSeparate(&description, planes, 0), HOST_OK);
    EXPECT_NE(hostColorSeparate(grey.get(), nullptr, 0), HOST_OK);
}

TEST(Imaging, InvertEachDepth) {
    LedgerGuard guard;
    // Inverting flips a pixel within its own depth: 200 becomes 55 at 8 bits, 3 becomes 12 at 4
    // bits and 1 becomes 65534 at 16 bits. At 32 bits only the three colour bytes flip; the low
    // byte 0x80 is kept.
    struct Case {
        int32_t depth;
        uint32_t before, after;
    } cases[] = {
        {8, 0, 255}, {8, 200, 55}, {24, 0x00FF10, 0xFF00EF}, {32, 0x00FF1080, 0xFF00EF80}, {16, 1, 65534}, {4, 3, 12}, {1, 1, 0},
    };
    for (const Case &c : cases) {
        host::OwnedBitmap bitmap = makeBitmap(5, 2, c.depth);
        paint(*bitmap, [&](int32_t, int32_t) { return c.before; });
        ASSERT_EQ(hostInvert(bitmap.get()), HOST_OK);
        // The last pixel of the last row is checked, so an inversion that stopped early in a row
        // or after the first row would be caught.
        EXPECT_EQ(pixel(*bitmap, 4, 1), c.after) << c.depth;
        std::vector<uint8_t> row = hosttest::getRow(*bitmap, 0);
        // Five 8-bit pixels fill bytes 0 to 4, so byte 5 is the first padding byte. It would read
        // 255 if the whole line were inverted.
        if (c.depth == 8) {
            EXPECT_EQ(row[5], 0) << "padding left alone";
        }
    }
    HostBitmap description;
    ASSERT_EQ(hostBitmapInit(&description, 3, 1, 8), HOST_OK);
    EXPECT_NE(hostInvert(&description), HOST_OK);
    EXPECT_NE(hostInvert(nullptr), HOST_OK);
}

// The merge of a CMYK layer must match the composite decoder's rule, which
// works from stored (inverted) samples: red = c + k - 255, clamped.
TEST(Imaging, YmckMergeMatchesTheStoredSampleRule) {
    LedgerGuard guard;
    // Steps of 15 and 17 both divide 255, so the 18 cyan and 16 black values include both ends, no
    // ink and full ink.
    for (int stored_c = 0; stored_c < 256; stored_c += 15) {
        for (int stored_k = 0; stored_k < 256; stored_k += 17) {
            host::OwnedBitmap planes[4];
            HostBitmap *table[4];
            // Stored 255 turns into ink 0 after the inversion, so yellow and magenta add nothing
            // and red depends on cyan and black alone.
            const int stored[4] = {255, 255, stored_c, stored_k};  // yellow, magenta, cyan, black
            for (int i = 0; i < 4; ++i) {
                planes[i] = makeBitmap(1, 1, 8);
                paint(*planes[i], [&](int32_t, int32_t) { return static_cast<uint32_t>(stored[i]); });
                ASSERT_EQ(hostInvert(planes[i].get()), HOST_OK);  // as the layer loader does
                table[i] = planes[i].get();
            }
            HostBitmap merged;
            ASSERT_EQ(hostColorMerge(&merged, table, HOST_MERGE_YMCK), HOST_OK);
            // Both routes agree in numbers: stored 150 and 204 are inks 105 and 51, and 255 - 105
            // - 51 is 99, as is 150 + 204 - 255.
            int composite = std::clamp(stored_c + stored_k - 255, 0, 255);
            EXPECT_EQ(pixel(merged, 0, 0) >> 16, static_cast<uint32_t>(composite)) << stored_c << "," << stored_k;
            hostBitmapFree(&merged);
        }
    }
}

}  // namespace
