// Depth conversion: every pair the host and the filter use.
#include <cmath>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "bitmap_helpers.h"
#include "host/host_kernel.h"
#include "support/host_checks.h"

namespace {

using hosttest::makeBitmap;
using hosttest::paint;
using hosttest::pixel;
using psdtest::LedgerGuard;

// The bitmap is both target and source, so the result replaces it in its own record.
int32_t convert(HostBitmap *bitmap, int32_t depth) {
    return hostBitmapConvertDepth(bitmap, bitmap, depth, 6, 0, 0, 0, 0, 0);
}

// Entries are four bytes in the order blue, green, red, so the bytes 0, 0, 255, 0 come back as
// 0xFF0000.
uint32_t paletteColour(const HostBitmap &bitmap, uint32_t index) {
    const uint8_t *e = bitmap.palette + 4 * index;
    return uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
}

// Pixel-by-pixel expectations: source depth and painter, target depth and
// the expected value of each pixel.
struct Case {
    const char *what;
    int32_t from;
    // Plain function pointers, so the table accepts the named painters below as well as lambdas
    // without captures.
    uint32_t (*source)(int32_t x, int32_t y);
    int32_t to;
    uint32_t (*expected)(int32_t x, int32_t y);
};

// Pixel (3, 4) gives 111 + 44 = 155, or 0x9B; larger sums wrap at 256, so (18, 6) gives 732 % 256
// = 220.
uint32_t grey(int32_t x, int32_t y) { return static_cast<uint32_t>((x * 37 + y * 11) % 256); }
uint32_t greyRgb(int32_t x, int32_t y) { return grey(x, y) * 0x010101u; }
// A 32-bit pixel value carries alpha in its low byte: grey 0x9B becomes 0x9B9B9BFF when opaque.
uint32_t greyRgba(int32_t x, int32_t y) { return grey(x, y) * 0x01010100u | 0xFF; }
// Multiplying by 257 repeats the byte, so 0x9B becomes 0x9B9B and 255 reaches the full 65535.
uint32_t grey16(int32_t x, int32_t y) { return grey(x, y) * 257u; }
// The low byte 0x7F tells taking the high byte apart from a truncating division by 257, which
// would turn 0x9B7F into 154 instead of 155.
uint32_t grey16Odd(int32_t x, int32_t y) { return grey(x, y) << 8 | 0x7Fu; }
// Each coordinate drives its own channel, so swapped channels show up: (2, 3) gives 0x162701. In a
// 19 by 7 bitmap no channel exceeds 255, so none carries into the next.
uint32_t colour(int32_t x, int32_t y) { return static_cast<uint32_t>(x * 0x0B0000 + y * 0x000D00 + (x ^ y)); }
uint32_t colourRgba(int32_t x, int32_t y) { return colour(x, y) << 8 | 0xFF; }
// Alpha follows x, so a conversion that let it leak into the colour would fail in most columns.
uint32_t colourWithAlpha(int32_t x, int32_t y) { return colour(x, y) << 8 | static_cast<uint32_t>(x); }
uint32_t bits(int32_t x, int32_t y) { return static_cast<uint32_t>((x + y) % 2); }
uint32_t bitsAsGrey(int32_t x, int32_t y) { return bits(x, y) ? 0u : 255u; }            // entry 1 black
uint32_t bitsAsRgb(int32_t x, int32_t y) { return bits(x, y) ? 0u : 0xFFFFFFu; }
// Entry 1 is black, hence the darker half, 0 to 127, maps to 1.
uint32_t greyToBits(int32_t x, int32_t y) { return grey(x, y) < 128 ? 1u : 0u; }
// Adding 127 rounds to the nearest of 16 levels: grey 128 is 7.53 levels and gives 2047 / 255 = 8.
uint32_t greyToNibble(int32_t x, int32_t y) { return (grey(x, y) * 15 + 127) / 255; }
uint32_t same(int32_t x, int32_t y) { return bits(x, y); }

TEST(BitmapConvert, PixelValuesForEveryPair) {
    LedgerGuard guard;
    const Case cases[] = {
        {"8 grey to 16", 8, grey, 16, grey16},
        {"16 to 8 takes the high byte", 16, grey16Odd, 8, grey},
        {"8 grey to 24", 8, grey, 24, greyRgb},
        {"8 grey to 32", 8, grey, 32, greyRgba},
        {"16 to 24", 16, grey16, 24, greyRgb},
        {"24 to 32 opaque", 24, colour, 32, colourRgba},
        {"32 to 24 drops alpha", 32, colourWithAlpha, 24, colour},
        {"24 grey to 8", 24, greyRgb, 8, grey},
        {"32 grey to 8", 32, greyRgba, 8, grey},
        {"24 grey to 16", 24, greyRgb, 16, grey16},
        {"1 to 8 keeps indices", 1, bits, 8, same},
        {"1 to 4 keeps indices", 1, bits, 4, same},
        {"1 to 24 through the palette", 1, bits, 24, bitsAsRgb},
        {"1 to 16", 1, bits, 16, [](int32_t x, int32_t y) { return bitsAsGrey(x, y) * 257u; }},
        {"8 to 1 by luminance", 8, grey, 1, greyToBits},
        {"24 to 1 by luminance", 24, greyRgb, 1, greyToBits},
        {"8 to 4 by luminance", 8, grey, 4, greyToNibble},
        {"16 to 1", 16, grey16, 1, greyToBits},
    };
    for (const Case &c : cases) {
        // A width of 19 leaves a partly used last byte at 1 and 4 bits and needs row padding at
        // 24, where 57 bytes become 60.
        host::OwnedBitmap bitmap = makeBitmap(19, 7, c.from);
        paint(*bitmap, c.source);
        // Orientation and resolution are set so that the checks below can show that the conversion
        // carries them over.
        bitmap->orientation = 2;
        bitmap->xResolution = 150;
        ASSERT_EQ(convert(bitmap.get(), c.to), HOST_OK) << c.what;
        // Stops the case here, because the pixel reads that follow depend on the depth.
        ASSERT_EQ(bitmap->bitsPerPixel, c.to) << c.what;
        // Rows are padded to whole 32-bit units: 19 pixels at 24 bits are 456 bits, rounded up to
        // 15 units or 60 bytes.
        EXPECT_EQ(bitmap->bytesPerLine, ((19 * c.to + 31) / 32) * 4) << c.what;
        EXPECT_EQ(bitmap->orientation, 2) << c.what;
        EXPECT_EQ(bitmap->xResolution, 150) << c.what;
        for (int32_t y = 0; y < 7; ++y) {
            for (int32_t x = 0; x < 19; ++x) ASSERT_EQ(pixel(*bitmap, x, y), c.expected(x, y)) << c.what << " " << x << "," << y;
        }
    }
}

TEST(BitmapConvert, PalettesOfTheResult) {
    LedgerGuard guard;
    host::OwnedBitmap grey24 = makeBitmap(4, 4, 24);
    paint(*grey24, greyRgb);
    ASSERT_EQ(convert(grey24.get(), 8), HOST_OK);
    // A true-colour bitmap holding only greys must end up with a palette recognised as grey, the
    // same test planSave uses to choose greyscale over indexed.
    EXPECT_EQ(hostBitmapIsGray(grey24.get()), 1);

    // Left unpainted, since only the palette of the result is examined.
    host::OwnedBitmap to1 = makeBitmap(4, 4, 8);
    ASSERT_EQ(convert(to1.get(), 1), HOST_OK);
    EXPECT_EQ(paletteColour(*to1, 0), 0xFFFFFFu) << "entry 0 white";
    EXPECT_EQ(paletteColour(*to1, 1), 0u) << "entry 1 black";
    EXPECT_EQ(to1->colorCount, 2);

    host::OwnedBitmap indexed = makeBitmap(3, 1, 8);
    uint8_t entries[12] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};  // red, green, blue
    ASSERT_EQ(hostBitmapPutColors(indexed.get(), entries, 3), HOST_OK);
    // The column number is the palette index, so the three pixels show entries 0, 1 and 2.
    paint(*indexed, [](int32_t x, int32_t) { return static_cast<uint32_t>(x); });
    ASSERT_EQ(convert(indexed.get(), 24), HOST_OK);
    EXPECT_EQ(pixel(*indexed, 0, 0), 0xFF0000u);
    EXPECT_EQ(pixel(*indexed, 1, 0), 0x00FF00u);
    EXPECT_EQ(pixel(*indexed, 2, 0), 0x0000FFu);
}

// At most 256 colours come through exactly; more are cut to 256 near colours.
TEST(BitmapConvert, QuantiserKeepsFewColoursExactly) {
    LedgerGuard guard;
    for (int32_t depth : {24, 32}) {
        host::OwnedBitmap bitmap = makeBitmap(64, 64, depth);
        auto value = [](int32_t x, int32_t y) { return static_cast<uint32_t>(((x * 4 + y / 16) % 256) * 0x9E3779u) & 0xFFFFFFu; };
        // At 32 bits the colour moves up a byte and alpha stays constant, so alpha adds no further
        // colours.
        paint(*bitmap, [&](int32_t x, int32_t y) { return depth == 24 ? value(x, y) : value(x, y) << 8 | 0xFF; });
        std::set<uint32_t> colours;
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 64; ++x) colours.insert(value(x, y));
        }
        // Guards the premise: 256 is the most an 8-bit palette can hold, so the test sits exactly
        // on the limit where no colour may be lost.
        ASSERT_EQ(colours.size(), 256u);
        ASSERT_EQ(convert(bitmap.get(), 8), HOST_OK);
        EXPECT_EQ(bitmap->colorCount, 256);
        for (int32_t y = 0; y < 64; ++y) {
            // Compares the colours looked up through the palette, because the order of its entries
            // is left free.
            for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(paletteColour(*bitmap, pixel(*bitmap, x, y)), value(x, y));
        }
    }
}

TEST(BitmapConvert, QuantiserApproximatesManyColours) {
    LedgerGuard guard;
    host::OwnedBitmap bitmap = makeBitmap(128, 128, 24);
    // Red and green depend on x and y separately, so each of the 16384 pixels has a colour of its
    // own and the palette cannot hold them all.
    auto value = [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 2) << 16 | static_cast<uint32_t>(y * 2) << 8 | static_cast<uint32_t>((x + y) % 256); };
    paint(*bitmap, value);
    ASSERT_EQ(convert(bitmap.get(), 8), HOST_OK);
    EXPECT_LE(bitmap->colorCount, 256);
    // The lower bound catches a quantiser that leaves half of the palette or more unused.
    EXPECT_GT(bitmap->colorCount, 128);
    double totalError = 0;
    for (int32_t y = 0; y < 128; ++y) {
        for (int32_t x = 0; x < 128; ++x) {
            uint32_t got = paletteColour(*bitmap, pixel(*bitmap, x, y)), want = value(x, y);
            // Adds up the absolute differences of the three channels; over 49152 samples the total
            // has to stay below 393216 for a mean under 8.
            for (int shift : {0, 8, 16}) totalError += std::abs(int((got >> shift) & 255) - int((want >> shift) & 255));
        }
    }
    EXPECT_LT(totalError / (128 * 128 * 3), 8.0) << "mean error per sample";
}

TEST(BitmapConvert, IntoAnotherRecordAndRefusals) {
    LedgerGuard guard;
    host::OwnedBitmap source = makeBitmap(5, 5, 8);
    paint(*source, grey);
    HostBitmap *target = static_cast<HostBitmap *>(hostMemAlloc(sizeof(HostBitmap)));
    // Filling the record with a junk pattern shows that the conversion sets up the target itself
    // and does not depend on its old contents.
    std::memset(target, 0x5A, sizeof(HostBitmap));
    ASSERT_EQ(hostBitmapConvertDepth(target, source.get(), 24, 0, 0, 0, 0, 0, 0), HOST_OK);
    EXPECT_EQ(pixel(*target, 3, 4), greyRgb(3, 4));
    EXPECT_EQ(source->bitsPerPixel, 8) << "source untouched";
    // Releases what the record holds but not the record, which is used again for the next
    // conversion and goes back through hostMemFree at the end.
    hostBitmapFree(target);
    ASSERT_EQ(hostBitmapConvertDepth(target, source.get(), 8, 0, 0, 0, 0, 0, 0), HOST_OK) << "same depth: a copy";
    // The copy needs pixels of its own, as the target is freed while the source is still in use.
    EXPECT_NE(target->pixels, source->pixels);
    EXPECT_EQ(pixel(*target, 3, 4), grey(3, 4));
    hostBitmapFree(target);
    hostMemFree(target);

    // A refused conversion in place must leave the bitmap as it was, and the same source serves
    // each depth in turn.
    for (int32_t depth : {0, 2, 12, 48, -8}) {
        EXPECT_NE(convert(source.get(), depth), HOST_OK) << depth;
        EXPECT_EQ(source->bitsPerPixel, 8);
    }
    // A record that has only been through hostBitmapInit must be refused as a source.
    HostBitmap description;
    ASSERT_EQ(hostBitmapInit(&description, 2, 2, 8), HOST_OK);
    EXPECT_NE(convert(&description, 24), HOST_OK);
    EXPECT_EQ(convert(source.get(), 8), HOST_OK) << "in place at the same depth: nothing to do";
}

}  // namespace
