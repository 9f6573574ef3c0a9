// The layer section of a layered save, byte by byte: worked out by hand for
// small cases, and from the file layout for the rest.
#include <gtest/gtest.h>

#include "expected_psd.h"
#include "layer_stack.h"
#include "save_harness.h"
#include "section_bytes.h"
#include "support/host_checks.h"

namespace savetest {
namespace {

using psdtest::LedgerGuard;

Bytes repeat(uint8_t value, size_t n) { return Bytes(n, value); }

// The whole layered file: the flat save's bytes with its empty section replaced.
Bytes withSection(const FakeImage &image, const Bytes &section) {
    // The flat file holds its empty section as four zero bytes right after the head, so copying
    // resumes at start + 4. Leaving them in would push the compression word, the row counts and
    // the merged image four bytes along. This relies on the head ending exactly where the
    // section's length field begins.
    const Bytes flat = expectedFile(image);
    const size_t start = expectedHead(image).size();
    Bytes out(flat.begin(), flat.begin() + static_cast<ptrdiff_t>(start));
    out.insert(out.end(), section.begin(), section.end());
    out.insert(out.end(), flat.begin() + static_cast<ptrdiff_t>(start + 4), flat.end());
    return out;
}

// The stack is captured by reference and filled into the request during saveImage, so it has to
// outlive that call; the tests keep it as a local beside the outcome.
SaveOutcome saveLayers(const FakeImage &image, LayerStack &stack, bool withInfos = true) {
    return saveImage(image, {}, [&](SaveRequest &r) { stack.attach(r, withInfos); });
}

// These 54 bytes stand between a record's clipping byte and its name. The extra length 0x38 covers
// what follows it: 4 bytes of mask length, 4 of ranges length, 40 of ranges and the 8-byte name
// appended by the tests, 56 together. A record therefore takes 28 + 54 + 8 = 90 bytes plus 6 per
// channel, the figure behind the size formulas below.
const char *const FIXED_TAIL =  // flags 9, filler, extra 56, mask 0, ranges 40 and the ranges
    "09 00 00000038 00000000 00000028"
    "0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF";

TEST(LayerSectionLayout, TenByTenGreyLayerWithoutRecords) {
    LedgerGuard ledger;
    const FakeImage image = greyDocument(10, 10);
    LayerStack stack({{.width = 10, .height = 10}});
    const SaveOutcome outcome = saveLayers(image, stack, false);
    ASSERT_EQ(outcome.status, FLT_SUCCESS);
    // With no LayerInfo attached the rectangle starts at 0,0 and the key, opacity and clipping are
    // norm, FF and 00. Transparency (FFFF) is listed before grey (0000), and each channel is 0x66
    // = 102 bytes long: a two-byte compression word and 10 x 10 pixels.
    const Bytes record = hex(std::string("00000000 00000000 0000000A 0000000A 0002 FFFF00000066 000000000066"
                                         "3842494D 6E6F726D FF 00") + FIXED_TAIL + "07 5441524E 202030");
    EXPECT_EQ(record.size(), 102u);
    // A layer without a transparency bitmap still gets that channel, written as 100 opaque bytes.
    // The inner length 0x134 = 308 is the count word (2), the record (102) and two channels of
    // 102; the outer 0x138 adds the inner field's own four bytes. The outer field does not count
    // itself, hence 4 + 312 below.
    const Bytes section = concat({hex("00000138 00000134 0001"), record, hex("0000"), repeat(0xFF, 100), hex("0000"),
                                  stack.planes(0).colour[0]});
    EXPECT_EQ(section.size(), 4u + 312u);
    ASSERT_TRUE(outcome.file.has_value());
    EXPECT_EQ(sectionOf(*outcome.file, image), section);
    EXPECT_EQ(*outcome.file, withSection(image, section));
    expectOneConversion(outcome, "10x10");
}

TEST(LayerSectionLayout, RgbLayerRecordAtItsPlace) {
    LedgerGuard ledger;
    const FakeImage image = makeImage(12, 9, 24, 6);
    LayerStack stack({{.width = 4, .height = 2, .bitsPerPixel = 24, .left = 5, .top = 3, .opacity = 0x80,
                       .clipping = 1, .blendKey = "mul ", .withAlpha = true}});
    const SaveOutcome outcome = saveLayers(image, stack);
    ASSERT_EQ(outcome.status, FLT_SUCCESS);
    // The rectangle is top 3, left 5, bottom 3 + 2 = 5, right 5 + 4 = 9, with the last two
    // exclusive. Each channel length 0x0A is a compression word plus 4 x 2 pixels. The bytes 80
    // and 01 are the opacity and clipping of the spec, so the values must come from the layer's
    // LayerInfo and not from defaults.
    const Bytes record = hex(std::string("00000003 00000005 00000005 00000009 0004"
                                         "FFFF0000000A 00000000000A 00010000000A 00020000000A"
                                         "3842494D 6D756C20 80 01") + FIXED_TAIL + "07 5441524E 202030");
    EXPECT_EQ(record.size(), 114u);
    const auto &p = stack.planes(0);
    // The planes must follow the order of the channel list in the record. All four have the same
    // size, so swapped planes would keep every length right and show up only in this comparison.
    const Bytes data = concat({hex("0000"), p.alpha, hex("0000"), p.colour[0], hex("0000"), p.colour[1], hex("0000"),
                               p.colour[2]});
    EXPECT_EQ(data.size(), 4u * (2 + 8));
    // Six is the inner length field plus the count word. The sum 160 is 0xA0, and the inner length
    // is four less, 0x9C.
    const uint32_t length = 6 + 114 + 40;
    const Bytes section = concat({hex("000000A0 0000009C 0001"), record, data});
    EXPECT_EQ(section.size(), 4u + length);
    ASSERT_TRUE(outcome.file.has_value());
    EXPECT_EQ(*outcome.file, withSection(image, section));
}

TEST(LayerSectionLayout, TransposedLayerSwapsItsRectangle) {
    const FakeImage image = makeImage(12, 9, 24, 6);
    for (int32_t orientation : {4, 5, 7, 8}) {
        LedgerGuard ledger;
        // Stored 4 x 2, displayed 2 wide and 4 tall.
        LayerStack stack({{.width = 2, .height = 4, .bitsPerPixel = 24, .orientation = orientation, .left = 5,
                           .top = 3, .withAlpha = true}});
        const SaveOutcome outcome = saveLayers(image, stack);
        ASSERT_EQ(outcome.status, FLT_SUCCESS) << orientation;
        const Bytes section = sectionOf(*outcome.file, image);
        // Offset 10 skips the two length fields and the count word. The displayed size decides:
        // bottom is 3 + 4 = 7 and right is 5 + 2 = 7. Taking the stored 4 x 2 instead would give
        // bottom 5 and right 9.
        EXPECT_EQ(Bytes(section.begin() + 10, section.begin() + 26),
                  hex("00000003 00000005 00000007 00000007")) << orientation;
        // Rows come out upright, the transparency turned like its layer.
        EXPECT_EQ(section, expectedLayerSection(stack, 24)) << orientation;
    }
}

TEST(LayerSectionLayout, NamesPrintTheIndexInThreeCharacters) {
    LedgerGuard ledger;
    const FakeImage image = greyDocument(3, 2);
    // Index 1000 is the first with four digits, so 1001 layers are needed. Without pixels they
    // cost little, and a grey record is always 102 bytes, which lets the loop below reach any
    // record by multiplication.
    std::vector<LayerSpec> specs(1001, LayerSpec{.width = 0, .height = 0});
    LayerStack stack(specs);
    const SaveOutcome outcome = saveLayers(image, stack);
    ASSERT_EQ(outcome.status, FLT_SUCCESS);
    const Bytes section = sectionOf(*outcome.file, image);
    EXPECT_EQ(section, expectedLayerSection(stack, 8));
    const struct {
        size_t index;
        const char *name;
    } names[] = {{0, "  0"}, {7, "  7"}, {42, " 42"}, {999, "999"}, {1000, "100"}};
    for (const auto &n : names) {
        // The name is the last 8 bytes of a record, from offset 94: the length 07 and seven
        // characters. For index 7 that is 10 + 714 + 94 = 818. Index 1000 keeps its first three
        // digits and so ends up with the same name as index 100.
        const size_t at = 10 + n.index * 102 + 94;
        EXPECT_EQ(Bytes(section.begin() + at, section.begin() + at + 8),
                  concat({hex("07 5441524E"), Bytes(n.name, n.name + 3)})) << n.index;
    }
}

TEST(LayerSectionLayout, LengthsStayEvenAndNoPadByteIsAdded) {
    // Every record and every layer's data take an even number of bytes, odd pixel counts included.
    for (int32_t bits : {8, 24}) {
        LedgerGuard ledger;
        const FakeImage image = bits == 8 ? greyDocument(5, 3) : makeImage(5, 3, 24, 2);
        // Nine pixels and one pixel give channels of 11 and 3 bytes, both odd. The second layer
        // lies wholly outside the document, from column -1 to 0 and below its three rows, and must
        // still be written in full.
        LayerStack stack({{.width = 3, .height = 3, .bitsPerPixel = bits, .withAlpha = true},
                          {.width = 1, .height = 1, .bitsPerPixel = bits, .left = -1, .top = 4}});
        const SaveOutcome outcome = saveLayers(image, stack);
        ASSERT_EQ(outcome.status, FLT_SUCCESS);
        const Bytes section = sectionOf(*outcome.file, image);
        const size_t channels = bits == 8 ? 2 : 4;
        // Transparency always joins the colour planes, so a layer has 2 or 4 channels and their
        // odd sizes add up to an even total. In grey this is 4 + 6 + 2 x 102 + 2 x 11 + 2 x 3 =
        // 242 bytes, in colour 4 + 6 + 2 x 114 + 4 x 11 + 4 x 3 = 294.
        EXPECT_EQ(section.size(), 4 + 6 + 2 * (90 + 6 * channels) + channels * (2 + 9) + channels * (2 + 1)) << bits;
        EXPECT_EQ(section, expectedLayerSection(stack, bits)) << bits;
        EXPECT_EQ(*outcome.file, withSection(image, section)) << bits;
    }
}

TEST(LayerSectionLayout, LayerCountWithoutListWritesAnEmptySection) {
    LedgerGuard ledger;
    const FakeImage image = greyDocument(4, 4);
    // A count with no bitmap list is ignored and the save succeeds, unlike a count that disagrees
    // with a list that is there, which is refused.
    const SaveOutcome outcome = saveImage(image, {}, [](SaveRequest &r) { r.LayerCount = 3; });
    ASSERT_EQ(outcome.status, FLT_SUCCESS);
    EXPECT_EQ(*outcome.file, expectedFile(image));
}

// Files that would have had records disagreeing with their data.
TEST(LayerSectionMends, RectangleFollowsTheLayerBitmap) {
    const FakeImage image = greyDocument(10, 8);
    struct Case {
        const char *name;
        LayerSpec spec;
        bool withInfos;
    } cases[] = {
        {"smaller than the document, no records", {.width = 4, .height = 3}, false},
        {"larger than the document, no records", {.width = 13, .height = 9}, false},
        {"smaller, at its place", {.width = 4, .height = 3, .left = -2, .top = 6, .withAlpha = true}, true},
    };
    // The rectangle takes its size from the layer bitmap and is not clipped to the document: 13 x
    // 9 without records gives 0, 0, 9, 13 in a 10 x 8 document, and 4 x 3 at left -2, top 6 gives
    // 6, -2, 9, 2. With the document's size instead, the area would no longer match the channel
    // lengths.
    for (const Case &c : cases) {
        LedgerGuard ledger;
        LayerStack stack({c.spec});
        const SaveOutcome outcome = saveLayers(image, stack, c.withInfos);
        ASSERT_EQ(outcome.status, FLT_SUCCESS) << c.name;
        EXPECT_EQ(sectionOf(*outcome.file, image), expectedLayerSection(stack, 8, c.withInfos)) << c.name;
    }
}

TEST(LayerSectionMends, EmptyLayerWritesTheCompressionWordAlone) {
    for (int32_t bits : {8, 24}) {
        LedgerGuard ledger;
        const FakeImage image = bits == 8 ? greyDocument(6, 4) : makeImage(6, 4, 24, 3);
        // The layer without width and the one without height sit between layers that have pixels,
        // so a stray byte written for them would shift the last layer's data and fail the full
        // comparison.
        LayerStack stack({{.width = 2, .height = 2, .bitsPerPixel = bits, .withAlpha = true},
                          {.width = 0, .height = 5, .bitsPerPixel = bits, .left = 2, .top = 1},
                          {.width = 3, .height = 0, .bitsPerPixel = bits},
                          {.width = 1, .height = 3, .bitsPerPixel = bits, .left = 5}});
        const SaveOutcome outcome = saveLayers(image, stack);
        ASSERT_EQ(outcome.status, FLT_SUCCESS) << bits;
        const Bytes section = sectionOf(*outcome.file, image);
        EXPECT_EQ(section, expectedLayerSection(stack, bits)) << bits;
        const size_t channels = bits == 8 ? 2 : 4;
        // The second record begins at 112 in grey and 124 in colour. Its rectangle keeps the
        // height although the width is 0: top 1, left 2, bottom 1 + 5 = 6, right 2. The 24 bytes
        // compared end with the first channel's length, 2, which is the compression word and no
        // pixels.
        const size_t second = 10 + (90 + 6 * channels);
        EXPECT_EQ(Bytes(section.begin() + second, section.begin() + second + 24),
                  concat({hex("00000001 00000002 00000006 00000002"), hex(std::string(bits == 8 ? "0002" : "0004")),
                          hex("FFFF 00000002")})) << bits;
    }
}

// All layers are checked and the whole section is measured before any of it is written; in the
// first case the bad layer is the second one, yet nothing of the first is in the file. For the
// size that just misses, 32776 x 32760 is 2^30 - 64 pixels, two channels make 2^31 - 128, and 4
// bytes of compression words, 102 of record and 10 in front bring it to 2^31 - 12. In the last
// case the right edge is INT32_MAX - 2 + 3, one past the largest coordinate.
TEST(LayerSectionMends, RefusedBeforeTheSectionsFirstByte) {
    const FakeImage image = greyDocument(8, 8);
    struct Case {
        const char *name;
        std::vector<LayerSpec> specs;
        int32_t bits;
    } cases[] = {
        {"transparency one column narrower", {{.width = 4, .height = 3}, {.width = 4, .height = 3, .alphaSize = std::pair{3, 3}}}, 8},
        {"transparency one row taller", {{.width = 4, .height = 3, .alphaSize = std::pair{4, 4}}}, 8},
        {"transparency of 24 bits", {{.width = 3, .height = 2, .withAlpha = true, .alphaBits = 24}}, 8},
        {"transparency not turned like its layer", {{.width = 2, .height = 4, .orientation = 5, .alphaSize = std::pair{4, 2}}}, 8},
        // Four channels of 23200 x 23200 bytes: more than 2^31 - 1 bytes of file.
        {"a section past the largest file", {{.width = 23200, .height = 23200, .bitsPerPixel = 24, .withoutStorage = true}}, 24},
        // 2^31 - 12 bytes of section, ending 51 bytes past the largest file after the 62 bytes before it.
        {"a section that fits its fields but not after the head",
         {{.width = 32776, .height = 32760, .withoutStorage = true}}, 8},
        {"a rectangle past 32-bit coordinates", {{.width = 3, .height = 3, .left = INT32_MAX - 2}}, 8},
    };
    for (const Case &c : cases) {
        LedgerGuard ledger;
        // The colour case gets a colour document, so its size is what refuses it and not a
        // difference in depth.
        const FakeImage doc = c.bits == 8 ? image : makeImage(8, 8, 24, 4);
        LayerStack stack(c.specs);
        const SaveOutcome outcome = saveLayers(doc, stack);
        EXPECT_EQ(outcome.status, FLT_INVALID_PARAMETER) << c.name;
        ASSERT_TRUE(outcome.file.has_value()) << c.name;
        // The head stops before the section's length field, so not even four zero bytes may follow
        // it.
        EXPECT_EQ(*outcome.file, expectedHead(doc)) << c.name;
        expectOneConversion(outcome, c.name);
    }
}

TEST(LayerSectionRefusals, TheListMustFitTheRequest) {
    const FakeImage grey = greyDocument(5, 5);
    FakeImage bits = makeImage(9, 3, 1, 2);
    bits.colors = {{255, 255, 255}};
    struct Case {
        const char *name;
        const FakeImage &image;
        std::function<void(SaveRequest &)> adjust;
    } cases[] = {
        {"one layer more than listed", grey, [](SaveRequest &r) { r.LayerCount += 1; }},
        {"one layer fewer than listed", grey, [](SaveRequest &r) { r.LayerCount -= 1; }},
        {"a negative count", grey, [](SaveRequest &r) { r.LayerCount = -2; }},
        {"layers at 1 bit per pixel", bits, [](SaveRequest &) {}},
    };
    for (const Case &c : cases) {
        LedgerGuard ledger;
        LayerStack stack({{.width = 2, .height = 2}, {.width = 3, .height = 1}});
        const SaveOutcome outcome = saveImage(c.image, {}, [&](SaveRequest &r) {
            // attach sets the count, so the case's change has to come second; in the other order
            // it would be overwritten and the count would match the list again.
            stack.attach(r);
            c.adjust(r);
        });
        EXPECT_EQ(outcome.status, FLT_INVALID_PARAMETER) << c.name;
        ASSERT_TRUE(outcome.file.has_value()) << c.name;
        EXPECT_EQ(*outcome.file, expectedHead(c.image)) << c.name;
        EXPECT_TRUE(outcome.rowsAsked.empty()) << c.name;
    }
}

TEST(LayerSectionRefusals, MoreLayersThanTheSigned16BitCountHolds) {
    LedgerGuard ledger;
    const FakeImage image = greyDocument(2, 2);
    // The count's largest value is 32767, one less than this. The default layers are 0 x 0 at 8
    // bits, the document's depth, so size and depth give no cause to refuse.
    LayerStack stack(std::vector<LayerSpec>(32768, LayerSpec{}));
    const SaveOutcome outcome = saveLayers(image, stack);
    EXPECT_EQ(outcome.status, FLT_INVALID_PARAMETER);
    EXPECT_EQ(*outcome.file, expectedHead(image));
}

TEST(LayerSectionRefusals, ColourLayerInAGreySaveEndsAfterTheRecords) {
    LedgerGuard ledger;
    const FakeImage image = greyDocument(6, 6);
    LayerStack stack({{.width = 2, .height = 2}, {.width = 3, .height = 2, .bitsPerPixel = 24}});
    const SaveOutcome outcome = saveLayers(image, stack);
    EXPECT_EQ(outcome.status, FLT_INVALID_PARAMETER);
    ASSERT_TRUE(outcome.file.has_value());
    // Records and the first layer's data, the lengths still zero.
    Bytes section = expectedLayerSection(stack, 8);
    // What remains is 10 bytes of lengths and count, two grey records of 102 and two channels of 2
    // + 4 bytes for the 2 x 2 layer, 226 bytes in all. The 24-bit layer has its record but no
    // data: its depth ends the save when its pixels are due, not before the section starts.
    section.resize(10 + 2 * 102 + 2 * (2 + 4));
    // The lengths are filled in after the data, so a save that stops here leaves both at zero. The
    // count word in bytes 8 and 9 is already written and stays.
    std::fill(section.begin(), section.begin() + 8, 0);
    EXPECT_EQ(*outcome.file, concat({expectedHead(image), section}));
}

}  // namespace
}  // namespace savetest
