// Whole files written by fltSave, byte for byte, against files built by the
// tests from the PSD layout and the plain packer.
#include <gtest/gtest.h>

#include "expected_psd.h"
#include "save_harness.h"
#include "support/host_checks.h"

namespace savetest {
namespace {

using psdtest::LedgerGuard;

// Green differs for each of up to 256 entries, while red wraps after 16: entry 2 is 32, 253, 15
// and entry 16 is 0, 239, 113. The three components follow different patterns, so a table with its
// reds, greens and blues mixed up does not compare equal.
std::vector<std::array<uint8_t, 3>> rainbow(size_t count) {
    std::vector<std::array<uint8_t, 3>> colors;
    for (size_t i = 0; i < count; ++i)
        colors.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7 + 1)});
    return colors;
}

TEST(SaveFile, TwoByOneRgbIsByteExact) {
    LedgerGuard ledger;
    FakeImage image;
    image.width = 2;
    image.height = 1;
    image.rows = {{0x10, 0x20, 0x30, 0x11, 0x21, 0x31}};
    // The header takes 26 bytes, the colour data length ends at 30, the resources at 62, the layer
    // length at 66, the compression word at 68 and the row counts at 74. Each plane row holds two
    // different bytes and packs to the header 0x01, meaning two literals, plus those bytes: 74 + 3
    // x 3 = 83.
    const Bytes expected = {
        '8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3,      // signature, version, reserved, 3 channels
        0, 0, 0, 1, 0, 0, 0, 2, 0, 8, 0, 3, 0, 0, 0, 0,        // height 1, width 2, depth 8, RGB, no colour data
        0, 0, 0, 28, '8', 'B', 'I', 'M', 0x03, 0xED, 0, 0,     // resources: 28 bytes, 8BIM, 1005, empty name
        0, 0, 0, 16, 0, 72, 0, 0, 0, 1, 0, 1, 0, 72, 0, 0, 0, 1, 0, 1,  // 72 dpi twice, units 1
        0, 0, 0, 0,                                            // no layers
        0, 1,                                                  // run-length
        0, 3, 0, 3, 0, 3,                                      // red, green, blue row counts
        0x01, 0x10, 0x11, 0x01, 0x20, 0x21, 0x01, 0x30, 0x31,  // the three packed plane rows
    };
    ASSERT_EQ(expected.size(), 83u);
    const SaveOutcome outcome = saveImage(image);
    EXPECT_EQ(outcome.status, FLT_SUCCESS);
    ASSERT_TRUE(outcome.file.has_value());
    EXPECT_EQ(*outcome.file, expected);
    expectOneConversion(outcome, "2x1 RGB");
    // A plane is finished before the next begins, so the single row is fetched again for each of
    // the three.
    EXPECT_EQ(outcome.rowsAsked, (std::vector<int32_t>{0, 0, 0}));
}

TEST(SaveFile, PackedRowsAreTheDocumentedPackets) {
    LedgerGuard ledger;
    FakeImage image;
    image.bitsPerPixel = image.mainBitsPerPixel = 8;
    image.grayPalette = true;
    image.width = 4;
    image.height = 1;
    image.rows = {{0x41, 0x41, 0x41, 0x42}};
    const SaveOutcome outcome = saveImage(image);
    ASSERT_EQ(outcome.status, FLT_SUCCESS);
    ASSERT_TRUE(outcome.file.has_value());
    // The last six bytes are the row's count, 4, and its two packets. 0xFE stands for 257 - 254 =
    // 3 copies of 0x41, and 0x00 announces one literal, 0x42.
    const Bytes tail(outcome.file->end() - 6, outcome.file->end());
    EXPECT_EQ(tail, (Bytes{0, 4, 0xFE, 0x41, 0x00, 0x42}));
}

struct FileCase {
    const char *name;
    FakeImage image;
    FakeBehaviour behaviour = {};
};

// The image is taken by value, so each case changes its own copy and the shared base images stay
// as they were made.
FakeImage with(FakeImage image, const std::function<void(FakeImage &)> &change) {
    change(image);
    return image;
}

FakeBehaviour behaving(const std::function<void(FakeBehaviour &)> &change) {
    FakeBehaviour behaviour;
    change(behaviour);
    return behaviour;
}

std::vector<FileCase> fileCases() {
    std::vector<FileCase> cases;
    // A row of 21 pixels fills two bytes and five bits of a third, so the cases also cover the
    // unused bits at its end. The red of palette entry 0 alone decides on inversion: 254 inverts
    // even with green and blue at 255, while 255 does not even with both at 0.
    const FakeImage bits = makeImage(21, 6, 1, 1);
    cases.push_back({"1 bit, entry 0 white: packed as delivered",
                     with(bits, [](FakeImage &i) { i.colors = {{255, 255, 255}, {0, 0, 0}}; })});
    cases.push_back({"1 bit, entry 0 black: inverted",
                     with(bits, [](FakeImage &i) { i.colors = {{0, 0, 0}, {255, 255, 255}}; })});
    cases.push_back({"1 bit, entry 0 red 254: inverted",
                     with(bits, [](FakeImage &i) { i.colors = {{254, 255, 255}}; })});
    cases.push_back({"1 bit, entry 0 red 255 only: not inverted",
                     with(bits, [](FakeImage &i) { i.colors = {{255, 0, 0}}; })});
    // Eight pixels fill one byte exactly, and a line length of 1 leaves nothing behind it, so code
    // that counts on padding would go past the row.
    cases.push_back({"1 bit, width 8, no row padding",
                     with(makeImage(8, 3, 1, 2), [](FakeImage &i) { i.colors = {{0, 0, 0}}; }), behaving([](FakeBehaviour &b) { b.bytesPerLine = 1; })});
    const FakeImage bytes = makeImage(33, 7, 8, 3);
    cases.push_back({"8 bit, grey palette: grayscale", with(bytes, [](FakeImage &i) { i.grayPalette = true; })});
    // A short palette does not shorten the table, which stays at 256 entries of three components.
    cases.push_back({"8 bit, 16 colours: indexed with 768 table bytes",
                     with(bytes, [](FakeImage &i) { i.colors = rainbow(16); })});
    cases.push_back({"8 bit, 256 colours: indexed", with(bytes, [](FakeImage &i) { i.colors = rainbow(256); })});
    cases.push_back({"8 bit, orientation 2", with(bytes, [](FakeImage &i) {
                         i.grayPalette = true;
                         i.orientation = 2;
                     })});
    cases.push_back({"8 bit grey, null palette", with(bytes, [](FakeImage &i) { i.grayPalette = true; }),
                     behaving([](FakeBehaviour &b) { b.nullPalette = true; })});
    const FakeImage rgb = makeImage(37, 5, 24, 4);
    cases.push_back({"24 bit", rgb});
    cases.push_back({"24 bit, orientation 2", with(rgb, [](FakeImage &i) { i.orientation = 2; })});
    cases.push_back({"24 bit, orientation 5 reads top down", with(rgb, [](FakeImage &i) { i.orientation = 5; })});
    cases.push_back({"24 bit, from an 8-bit main bitmap", with(rgb, [](FakeImage &i) { i.mainBitsPerPixel = 8; })});
    cases.push_back({"24 bit, null palette", rgb, behaving([](FakeBehaviour &b) { b.nullPalette = true; })});
    // 37 pixels take 111 bytes, which is not a multiple of four. The tight buffer and the one with
    // 64 spare bytes must both give the same file as the plain 24-bit case, since the line length
    // is the host's affair and padding never belongs in a packed row.
    cases.push_back({"24 bit, row buffer without padding", rgb, behaving([](FakeBehaviour &b) { b.bytesPerLine = 3 * 37; })});
    cases.push_back({"24 bit, row buffer with spare bytes", rgb, behaving([](FakeBehaviour &b) { b.bytesPerLine = 3 * 37 + 64; })});
    // 0x1012C becomes 0x012C = 300 and 0x7FFF0048 becomes 0x0048 = 72: the high half is dropped,
    // with no clamping to 65535.
    cases.push_back({"resolution above 65535 keeps the low 16 bits", with(rgb, [](FakeImage &i) {
                         i.xResolution = 0x1012C;
                         i.yResolution = 0x7FFF0048;
                     })});
    cases.push_back({"height 0", with(makeImage(5, 0, 24, 5), [](FakeImage &) {})});
    cases.push_back({"width 0", with(makeImage(0, 3, 8, 6), [](FakeImage &i) { i.grayPalette = true; })});
    cases.push_back({"one pixel", makeImage(1, 1, 24, 7)});
    // Each plane row is 300 equal bytes and splits into runs of 127, 127 and 46.
    cases.push_back({"flat rows: runs of 127 and the rest", with(makeImage(300, 4, 24, 8), [](FakeImage &i) {
                         for (auto &row : i.rows) std::fill(row.begin(), row.end(), 0x80);
                     })});
    // Written as nothing but literals in packets of 127, a plane row needs 237 headers and comes
    // to 30237 bytes, which still fits the two-byte row count.
    cases.push_back({"the widest row, 30000 pixels", makeImage(30000, 2, 24, 9)});
    // Three pixels take one byte per row, so here the table of row counts, 60000 bytes, is larger
    // than the pixels it describes.
    cases.push_back({"the tallest image, 30000 rows", with(makeImage(3, 30000, 1, 10), [](FakeImage &i) {
                         i.colors = {{255, 255, 255}};
                     })});
    return cases;
}

TEST(SaveFile, MatchesTheIndependentlyBuiltFile) {
    for (const FileCase &c : fileCases()) {
        LedgerGuard ledger;
        const SaveOutcome outcome = saveImage(c.image, c.behaviour);
        EXPECT_EQ(outcome.status, FLT_SUCCESS) << c.name;
        ASSERT_TRUE(outcome.file.has_value()) << c.name;
        const Bytes expected = expectedFile(c.image);
        EXPECT_EQ(outcome.file->size(), expected.size()) << c.name;
        // EXPECT_EQ would print both files on a mismatch, which for the largest cases is a great
        // deal of output; the sizes are compared on their own above to give a first hint.
        EXPECT_TRUE(*outcome.file == expected) << c.name;
        expectOneConversion(outcome, c.name);
        EXPECT_EQ(outcome.rowsAsked, expectedRowOrder(c.image)) << c.name;
    }
}

TEST(SaveFile, HeightZeroEndsWithTheCompressionWord) {
    LedgerGuard ledger;
    const SaveOutcome outcome = saveImage(makeImage(5, 0, 24, 1));
    ASSERT_EQ(outcome.status, FLT_SUCCESS);
    ASSERT_TRUE(outcome.file.has_value());
    // 62 bytes of head, 4 of empty layer section and 2 of compression word. With no rows there are
    // no counts and no data, and the host is not asked for a row.
    ASSERT_EQ(outcome.file->size(), 68u);
    EXPECT_EQ(Bytes(outcome.file->begin() + 62, outcome.file->end()), (Bytes{0, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(outcome.rowsAsked.empty());
}

TEST(SaveFile, IndexedTableIsRedsGreensBluesOfAll256Entries) {
    LedgerGuard ledger;
    FakeImage image = makeImage(4, 2, 8, 2);
    image.colors = rainbow(16);
    const SaveOutcome outcome = saveImage(image);
    ASSERT_EQ(outcome.status, FLT_SUCCESS);
    ASSERT_TRUE(outcome.file.has_value());
    const Bytes &file = *outcome.file;
    ASSERT_GT(file.size(), 30u + 768u);
    EXPECT_EQ(file[25], 2);  // indexed
    // The length 0x0300 is 768, the same for 16 colours as for 256.
    EXPECT_EQ((Bytes{file[26], file[27], file[28], file[29]}), (Bytes{0, 0, 3, 0}));
    // The table is stored by component, not by entry: reds from 30, greens from 286, blues from
    // 542. Entries 16 to 255, which the palette does not have, must be zero and not leftovers of a
    // buffer.
    for (size_t i = 0; i < 256; ++i) {
        const std::array<uint8_t, 3> want = i < 16 ? image.colors[i] : std::array<uint8_t, 3>{0, 0, 0};
        EXPECT_EQ(file[30 + i], want[0]) << "red " << i;
        EXPECT_EQ(file[30 + 256 + i], want[1]) << "green " << i;
        EXPECT_EQ(file[30 + 512 + i], want[2]) << "blue " << i;
    }
    // The table ends at 30 + 768 = 798, where the length of the resources follows directly.
    EXPECT_EQ(Bytes(file.begin() + 798, file.begin() + 802), (Bytes{0, 0, 0, 28}));
}

TEST(SaveFile, RowsAreAskedBottomUpPerPlaneForOrientation2) {
    struct Case {
        int32_t bits;
        int32_t orientation;
        std::vector<int32_t> order;
    };
    // Orientation 2 is asked from the last row up, so that the file still gets its top row first;
    // the other orientations listed are asked from row 0. At 24 bits the whole sequence repeats
    // for each plane, giving nine requests for three rows.
    const Case cases[] = {
        {24, 2, {2, 1, 0, 2, 1, 0, 2, 1, 0}},
        {24, 0, {0, 1, 2, 0, 1, 2, 0, 1, 2}},
        {8, 2, {2, 1, 0}},
        {1, 2, {2, 1, 0}},
        {8, 1, {0, 1, 2}},
        {8, 4, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        LedgerGuard ledger;
        FakeImage image = makeImage(6, 3, c.bits, 5);
        image.orientation = c.orientation;
        image.grayPalette = true;
        const SaveOutcome outcome = saveImage(image);
        EXPECT_EQ(outcome.status, FLT_SUCCESS);
        EXPECT_EQ(outcome.rowsAsked, c.order) << c.bits << " bits, orientation " << c.orientation;
    }
}

TEST(SaveFile, TrueColourFlagOnlyForA24BitBitmapSavedAt24) {
    struct Case {
        int32_t mainBits, savedBits;
        bool set;
    };
    // Both depths have to be exactly 24. A 32-bit bitmap saved at 24 does not count, nor does a
    // 24-bit one saved at less.
    const Case cases[] = {{24, 24, true}, {8, 24, false}, {32, 24, false}, {24, 8, false}, {24, 1, false}, {1, 1, false}};
    for (const Case &c : cases) {
        LedgerGuard ledger;
        FakeImage image = makeImage(3, 2, c.savedBits, 1);
        image.mainBitsPerPixel = c.mainBits;
        image.grayPalette = true;
        const SaveOutcome outcome = saveImage(image);
        const std::string context = std::to_string(c.mainBits) + " saved at " + std::to_string(c.savedBits);
        EXPECT_EQ(outcome.status, FLT_SUCCESS) << context;
        // The flag is added to the host's own flags, which must survive. It has to be absent when
        // BeginConversion is called and present, if due, in each later value the harness recorded.
        const uint32_t want = HOST_FLAGS | (c.set ? SAVE_FLAG_TRUE_COLOR : 0u);
        EXPECT_EQ(outcome.flagsAtBegin, HOST_FLAGS) << context << ": set only after BeginConversion";
        EXPECT_EQ(outcome.flags, want) << context;
        for (uint32_t seen : outcome.flagsSeen) EXPECT_EQ(seen, want) << context;
    }
}

}  // namespace
}  // namespace savetest
