// Files and destinations that do not fit together or lie: the decoder reads
// and writes only inside its buffers, computes sizes and positions without
// wrapping, and answers with a status or with the rows as far as they fit.
#include <gtest/gtest.h>

#include <algorithm>

#include "load/composite_decoder.h"
#include "load_harness.h"
#include "support/host_checks.h"

namespace {

using namespace loadtest;
using psdtest::Bytes;
using psdtest::ByteWriter;
using psdtest::PsdSpec;

// The planes are generated last because patternPlanes is handed the spec and needs its fields
// already set. A test that wants other image data overrides it afterwards through rawImageData.
PsdSpec makeSpec(int16_t mode, int16_t depth, int16_t channels, uint32_t width, uint32_t height,
                 uint16_t compression) {
    PsdSpec spec;
    spec.mode = mode;
    spec.depth = depth;
    spec.channels = channels;
    spec.width = width;
    spec.height = height;
    spec.compression = compression;
    spec.planes = patternPlanes(spec, channels);
    return spec;
}

// Cuts or zero-fills a row to n bytes, so that rows of different line lengths can be compared.
Bytes resized(Bytes row, size_t n) {
    row.resize(n, 0);
    return row;
}

// A destination that does not match the file: rows are decoded as far as the
// destination's row holds them.
struct MismatchCase {
    const char *name;
    int16_t mode, depth, channels;
    int32_t bitsPerPixel, width, bytesPerLine;
    // The matching destination's rows the delivered rows must start with, and
    // how many of their bytes (-1: the whole delivered row).
    int32_t matchingBitsPerPixel;
    // Whatever follows the compared bytes must be zero. For rgb_wider_than_file the file's 11
    // pixels give 33 bytes to compare, and the other 59 of the 92-byte line must be empty.
    int32_t comparedBytes;
};

// Each parameter pairs a mismatch with a compression, 0 for raw and 1 for run-length, since both
// row readers must respect the destination's line.
class DestinationMismatch : public ::testing::TestWithParam<std::tuple<MismatchCase, uint16_t>> {};

TEST_P(DestinationMismatch, StaysInsideTheRowAndKeepsItsLeftPart) {
    psdtest::LedgerGuard ledger;
    const MismatchCase &c = std::get<0>(GetParam());
    // The file is 11 by 4 in every case; only its mode, depth and channels and the destination
    // change.
    PsdSpec spec = makeSpec(c.mode, c.depth, c.channels, 11, 4, std::get<1>(GetParam()));
    HostBitmap bitmap = describedBitmap(c.width, 4, c.bitsPerPixel, c.bytesPerLine);
    LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
    ASSERT_EQ(out.status, FLT_SUCCESS);
    ASSERT_EQ(out.log.rows.size(), 4u);
    if (c.matchingBitsPerPixel == 0) return;  // only staying inside is asked
    // The reference comes from a destination that fits the file, so the test states that a misfit
    // changes how much of a row arrives, not what its left part holds.
    std::vector<Bytes> matching = expectedRows(spec, c.matchingBitsPerPixel);
    for (size_t y = 0; y < 4; ++y) {
        const Bytes &row = out.log.rows[y].bytes;
        ASSERT_EQ(row.size(), static_cast<size_t>(c.bytesPerLine));
        size_t n = c.comparedBytes < 0 ? row.size() : static_cast<size_t>(c.comparedBytes);
        // The reference row is fitted to n first, as it may be longer than the delivered one: with
        // a 20-byte line only the first 20 of its bytes count.
        EXPECT_EQ(Bytes(row.begin(), row.begin() + n), resized(matching[y], n)) << "row " << y;
        EXPECT_TRUE(std::all_of(row.begin() + n, row.end(), [](uint8_t b) { return b == 0; })) << "row " << y;
    }
}

// The 18 misfits run raw and run-length coded, 36 tests in all. In cmyk_narrower_than_file five
// pixels take 15 bytes of a 16-byte line, so 15 are compared and the last must be zero.
INSTANTIATE_TEST_SUITE_P(
    Table, DestinationMismatch,
    ::testing::Combine(
        ::testing::Values(
            MismatchCase{"rgb_line_shorter_than_pixels", 3, 8, 3, 24, 11, 20, 24, -1},
            MismatchCase{"rgb_line_zero", 3, 8, 3, 24, 11, 0, 24, -1},
            MismatchCase{"rgb_wider_than_file", 3, 8, 3, 24, 30, 92, 24, 33},
            MismatchCase{"grey_into_32_bits", 1, 8, 1, 32, 11, 44, 0, 0},
            MismatchCase{"rgb_into_8_bits", 3, 8, 3, 8, 11, 12, 8, -1},
            MismatchCase{"grey8_into_1_bit", 1, 8, 1, 1, 11, 4, 8, 4},
            MismatchCase{"rgb_into_16_bits", 3, 8, 3, 16, 11, 24, 16, -1},
            MismatchCase{"grey16_into_8_bits", 1, 16, 1, 8, 11, 12, 16, 12},
            MismatchCase{"cmyk4_into_32_bits", 4, 8, 4, 32, 11, 44, 0, 0},
            MismatchCase{"cmyk5_into_24_bits", 4, 8, 5, 24, 11, 36, 0, 0},
            MismatchCase{"cmyk3_channels", 4, 8, 3, 24, 11, 36, 0, 0},
            MismatchCase{"cmyk_depth16", 4, 16, 4, 24, 11, 36, 0, 0},
            MismatchCase{"cmyk_depth1", 4, 1, 4, 24, 11, 36, 0, 0},
            MismatchCase{"cmyk_into_8_bits", 4, 8, 4, 8, 11, 12, 0, 0},
            MismatchCase{"cmyk_wider_than_file", 4, 8, 4, 24, 20, 60, 24, 33},
            MismatchCase{"cmyk_line_larger_than_pixels", 4, 8, 4, 24, 11, 100, 24, 33},
            MismatchCase{"cmyk_narrower_than_file", 4, 8, 4, 24, 5, 16, 24, 15},
            MismatchCase{"bitmap_into_24_bits", 0, 1, 1, 24, 11, 36, 0, 0}),
        ::testing::Values(uint16_t{0}, uint16_t{1})),
    [](const auto &param) {
        // Test names have to be unique within a suite, and the suffix tells apart the two
        // compressions of one case.
        return std::string(std::get<0>(param.param).name) + (std::get<1>(param.param) ? "_rle" : "_raw");
    });

TEST(DestinationMismatch, GreyInto32BitsPlacesTheSampleInByteZero) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec = makeSpec(1, 8, 1, 11, 4, 1);
    HostBitmap bitmap = describedBitmap(11, 4, 32);
    LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
    ASSERT_EQ(out.status, FLT_SUCCESS);
    for (uint32_t y = 0; y < 4; ++y) {
        // Eleven pixels of four bytes make 44. Only the first byte of each group is set from the
        // grey plane, so the other three must stay zero.
        Bytes expected(44, 0);
        for (uint32_t x = 0; x < 11; ++x) expected[4 * x] = spec.planes[0][y * 11 + x];
        EXPECT_EQ(out.log.rows[y].bytes, expected);
    }
}

TEST(DestinationMismatch, NegativeSizesAreRefused) {
    struct Size {
        int32_t width, height, bytesPerLine;
    };
    // The first three sizes have one negative field each, so every field needs its own check. The
    // last uses INT32_MIN throughout, a value that cannot be negated in 32 bits.
    for (Size s : {Size{-1, 4, 36}, Size{11, -1, 36}, Size{11, 4, -4}, Size{INT32_MIN, INT32_MIN, INT32_MIN}}) {
        // RGB and CMYK are both tried, with three and four channels, so that neither colour path
        // gets past the check.
        for (int16_t mode : {3, 4}) {
            psdtest::LedgerGuard ledger;
            PsdSpec spec = makeSpec(mode, 8, mode == 4 ? 4 : 3, 11, 4, 1);
            HostBitmap bitmap = describedBitmap(s.width, s.height, 24, s.bytesPerLine);
            LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
            EXPECT_EQ(out.status, FLT_INVALID_PARAMETER) << s.width << " " << s.height << " " << s.bytesPerLine;
            // The refusal has to come before the first row reaches the sink.
            EXPECT_TRUE(out.log.rows.empty());
        }
    }
}

TEST(DestinationMismatch, ZeroWidthDeliversEmptyRows) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec = makeSpec(3, 8, 3, 11, 4, 1);
    // Rows of no bytes still count as rows: the sink is expected to be called once for each of the
    // four.
    HostBitmap bitmap = describedBitmap(0, 4, 24, 0);
    LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
    EXPECT_EQ(out.status, FLT_SUCCESS);
    EXPECT_EQ(out.log.rows.size(), 4u);
}

TEST(CodedRows, ZeroWidthRunLengthFileDeliversItsEmptyRows) {
    // What a save of a width-0 bitmap writes: one count of 0 per row.
    psdtest::LedgerGuard ledger;
    // Run-length rows of no width are accepted here, while the raw case zero_width_raw in the
    // FarHeader table must be refused.
    PsdSpec spec = makeSpec(3, 8, 3, 0, 5, 1);
    HostBitmap bitmap = describedBitmap(0, 5, 24, 0);
    LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
    EXPECT_EQ(out.status, FLT_SUCCESS);
    EXPECT_EQ(out.log.rows.size(), 5u);
}

TEST(DestinationMismatch, MoreRowsThanTheFileEndsWithAShortRead) {
    for (uint16_t compression : {0, 1}) {
        psdtest::LedgerGuard ledger;
        PsdSpec spec = makeSpec(1, 8, 1, 11, 4, compression);
        // Nine rows are asked of a file that holds four, so reading has to fail after the fourth.
        HostBitmap bitmap = describedBitmap(11, 9, 8);
        LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
        EXPECT_EQ(out.status, FLT_READ_FAILED);
        std::vector<Bytes> delivered = rowBytes(out.log);
        // Rows beyond the fourth may or may not have been delivered before the failure showed, so
        // only a minimum is asked. The list is then cut to the four rows whose content is known.
        ASSERT_GE(delivered.size(), 4u);
        delivered.resize(4);
        EXPECT_EQ(delivered, expectedRows(spec, 8));
    }
}

// Run-length data written by hand: counts, then each coded row.
Bytes codedData(const std::vector<Bytes> &rows, const std::vector<uint32_t> &counts) {
    // The counts of all rows come first, as 16-bit big-endian values, followed by the rows with
    // nothing between them. Counts are passed separately from the rows, so a test can make the two
    // disagree.
    ByteWriter w;
    for (uint32_t n : counts) w.be16(n);
    for (const Bytes &r : rows) w.append(r);
    return w.bytes;
}

TEST(CodedRows, CountBeyondTheBufferIsReadAsFarAsTheRowNeedsAndSkippedWhole) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec = makeSpec(1, 8, 1, 10, 3, 1);
    std::vector<Bytes> rows;
    std::vector<uint32_t> counts;
    for (uint32_t y = 0; y < 3; ++y) {
        Bytes row(spec.planes[0].begin() + y * 10, spec.planes[0].begin() + y * 10 + 10);
        Bytes coded = psdtest::packBits(row);
        // Ten pixels never need 1000 coded bytes. The decoder can stop decoding once the row is
        // full, but it must still move on by the whole count, or the next row would start inside
        // this filling.
        coded.resize(1000, 0x80);  // trailing bytes the count includes
        rows.push_back(coded);
        counts.push_back(1000);
    }
    spec.rawImageData = codedData(rows, counts);
    HostBitmap bitmap = describedBitmap(10, 3, 8);
    LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
    EXPECT_EQ(out.status, FLT_SUCCESS);
    EXPECT_EQ(rowBytes(out.log), expectedRows(spec, 8));
}

TEST(CodedRows, WideFileNeedsNoCodedBufferBeyondWhatACountCanSay) {
    // 600000 grey pixels a row: twice the row would be 1.2 MB, while a 16-bit
    // count never exceeds 65535 bytes. Under a 1 MB cap the file still loads.
    HostLimits saved{};
    // The limits outlast this test, so the old ones are kept and put back at the end. The inner
    // block closes first, which ends the ledger guard while the cap is still in force.
    hostLimitsGet(&saved);
    const HostLimits cap{1u << 20, 8u << 20};
    hostLimitsSet(&cap);
    {
        psdtest::LedgerGuard ledger;
        PsdSpec spec;
        spec.mode = 1;
        spec.channels = 1;
        spec.width = 600000;
        spec.height = 2;
        spec.compression = 1;
        // A single repeated value keeps the count small: in runs of up to 128 pixels a row takes
        // 4688 pairs, or 9376 bytes. Varied samples would need more bytes than a 16-bit count can
        // state.
        spec.planes = {Bytes(2 * 600000, 0x5A)};
        HostBitmap bitmap = describedBitmap(600000, 2, 8);
        LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
        EXPECT_EQ(out.status, FLT_SUCCESS);
        EXPECT_EQ(rowBytes(out.log), expectedRows(spec, 8));
    }
    hostLimitsSet(&saved);
}

TEST(CodedRows, OnePixelRowsEndingInByte128) {
    // A writer that ends every coded row with 128 gives 1-pixel rows 3 or 4
    // bytes: more than twice the row.
    for (bool pairLiteral : {false, true}) {
        psdtest::LedgerGuard ledger;
        PsdSpec spec = makeSpec(3, 8, 3, 1, 4, 1);
        std::vector<Bytes> rows;
        std::vector<uint32_t> counts;
        // Rows are written channel by channel, all four of channel 0 before channel 1, as PSD
        // image data is planar.
        for (int c = 0; c < 3; ++c)
            for (uint32_t y = 0; y < 4; ++y) {
                uint8_t v = spec.planes[c][y];
                // The longer form is a literal of two for a row of one pixel, so its second value
                // has to be dropped. The shorter is a literal of one. Both end in 128, which
                // produces no output.
                rows.push_back(pairLiteral ? Bytes{1, v, v, 0x80} : Bytes{0, v, 0x80});
                counts.push_back(static_cast<uint32_t>(rows.back().size()));
            }
        spec.rawImageData = codedData(rows, counts);
        HostBitmap bitmap = describedBitmap(1, 4, 24);
        LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
        EXPECT_EQ(out.status, FLT_SUCCESS);
        EXPECT_EQ(rowBytes(out.log), expectedRows(spec, 24));
    }
}

// A coded row whose bytes end before the row is complete ends the load as a
// short read, after the rows before it; how it runs out does not matter.
TEST(CodedRows, RowThatRunsOutEndsTheLoadAfterTheRowsBeforeIt) {
    struct Case {
        const char *what;
        Bytes row2;  // the coded third row of six pixels
    } cases[] = {
        {"a literal of 6 with 2 bytes", {5, 1, 2}},
        {"a run without its value", {0xFB}},
        {"a whole run of 4, then nothing", {0xFD, 9}},
        {"a count of 0", {}},
    };
    for (const Case &c : cases) {
        psdtest::LedgerGuard ledger;
        PsdSpec spec = makeSpec(1, 8, 1, 6, 4, 1);
        std::vector<Bytes> rows = {{0xFB, 7}, {5, 1, 2, 3, 4, 5, 6}, c.row2, {0xFB, 8}};
        std::vector<uint32_t> counts;
        for (const Bytes &r : rows) counts.push_back(static_cast<uint32_t>(r.size()));
        spec.rawImageData = codedData(rows, counts);
        HostBitmap bitmap = describedBitmap(6, 4, 8);
        LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
        EXPECT_EQ(out.status, FLT_READ_FAILED) << c.what;
        EXPECT_EQ(rowBytes(out.log), (std::vector<Bytes>{{7, 7, 7, 7, 7, 7, 0, 0}, {1, 2, 3, 4, 5, 6, 0, 0}}))
            << c.what;
    }
}

// The same in a channel after the first, of an RGB file: the row is refused
// whichever channel runs out.
TEST(CodedRows, RowThatRunsOutInALaterChannelEndsTheLoad) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec = makeSpec(3, 8, 3, 4, 2, 1);
    std::vector<Bytes> rows = {{0xFD, 1}, {0xFD, 2}, {0xFD, 3}, {}, {0xFD, 5}, {0xFD, 6}};
    spec.rawImageData = codedData(rows, {2, 2, 2, 0, 2, 2});
    HostBitmap bitmap = describedBitmap(4, 2, 24);
    LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
    EXPECT_EQ(out.status, FLT_READ_FAILED);
    ASSERT_EQ(out.log.rows.size(), 1u);
    EXPECT_EQ(out.log.rows[0].bytes, (Bytes{1, 3, 5, 1, 3, 5, 1, 3, 5, 1, 3, 5}));
}

// Headers whose sizes would overflow 32 bits, or whose positions lie beyond them.
struct FarCase {
    const char *name;
    int16_t mode, depth, channels;
    uint32_t width, height;
    uint16_t compression;
    int32_t status;
};

// Every case is a header whose claimed size has no matching data behind it, together with the
// status that must come back.
class FarHeader : public ::testing::TestWithParam<FarCase> {};

TEST_P(FarHeader, IsRefusedWithoutWrapping) {
    psdtest::LedgerGuard ledger;
    const FarCase &c = GetParam();
    PsdSpec spec = psdtest::headerSpec({c.mode, c.depth, c.channels, c.width, c.height, c.compression});
    // A little data that a wrapped position would land on.
    ByteWriter data;
    for (int i = 0; i < 64; ++i) data.be16(2);
    spec.rawImageData = data.bytes;
    HostBitmap bitmap = describedBitmap(4, 1, 24, 12);
    LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
    EXPECT_EQ(out.status, c.status);
    EXPECT_TRUE(out.log.rows.empty());
}

// Rows of 0x80000000 pixels at 16 bits take exactly 2^32 bytes, which is 0 in 32 bits. In
// rle_data_beyond_4GiB the count table takes 2 * 0x7FFFFFFF bytes, two short of 2^32, so a wrapped
// data position would fall two bytes before the table.
INSTANTIATE_TEST_SUITE_P(
    Table, FarHeader,
    ::testing::Values(
        FarCase{"row_of_4GiB_raw", 3, 16, 3, 0x80000000u, 1, 0, FLT_NO_MEMORY},
        FarCase{"row_of_4GiB_rle", 3, 8, 3, 0xFFFFFFFFu, 1, 1, FLT_NO_MEMORY},
        FarCase{"coded_buffer_past_32_bits", 3, 8, 3, 0x80000000u, 1, 1, FLT_NO_MEMORY},
        // 4 rows of 2^30 rows of 4 bytes: channel 1 would wrap to channel 0's data.
        FarCase{"raw_channel_beyond_4GiB", 3, 8, 3, 4, 0x40000000u, 0, FLT_READ_FAILED},
        // Channel 0's data would wrap to just before the count table.
        FarCase{"rle_data_beyond_4GiB", 1, 8, 1, 4, 0x7FFFFFFFu, 1, FLT_READ_FAILED},
        FarCase{"no_channels", 3, 8, 0, 4, 1, 1, FLT_INVALID_FORMAT},
        FarCase{"negative_channels", 3, 8, -3, 4, 1, 0, FLT_INVALID_FORMAT},
        FarCase{"negative_depth", 3, -8, 3, 4, 1, 0, FLT_INVALID_FORMAT},
        // Raw rows of no bytes: nothing in the file would bound the row loop.
        FarCase{"zero_width_raw", 3, 8, 3, 0, 0x7FFFFFFFu, 0, FLT_INVALID_FORMAT},
        // Run-length rows of no bytes still read their counts: the file's end stops them.
        FarCase{"zero_depth_rle", 3, 0, 3, 4, 0x7FFFFFFFu, 1, FLT_READ_FAILED},
        FarCase{"zero_width_rle", 1, 8, 1, 0, 0x7FFFFFFFu, 1, FLT_READ_FAILED}),
    [](const auto &param) { return std::string(param.param.name); });

// The decoder on its own, for plans fltLoad never makes.
int32_t countRow(void *context, const uint8_t *, int32_t) {
    // The context must point to an int, which counts the calls. Returning success lets the decoder
    // go on to the next row.
    ++*static_cast<int *>(context);
    return FLT_SUCCESS;
}

TEST(DecodeCompositeImage, RefusesAPlanItCannotLayOut) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec = makeSpec(3, 8, 3, 4, 2, 0);
    psdtest::TempFile file(psdtest::buildPsd(spec));
    int32_t handle = hostFileOpen(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_GE(handle, 0);
    CompositePlan base{};
    // The two added bytes step over the compression word that opens a PSD's image data. The plan
    // itself says which compression applies, and its zero-initialised fields fit the raw file made
    // above.
    base.imageDataOffset = static_cast<uint32_t>(psdtest::imageDataOffset(spec) + 2);
    base.fileWidth = 4;
    base.fileHeight = 2;
    base.depth = 8;
    base.storedChannels = base.channels = 3;
    base.colorMode = 3;
    base.bitsPerPixel = 24;
    base.outputWidth = 4;
    base.outputRows = 2;
    // Four pixels of three bytes fill the line exactly, with no padding.
    base.bytesPerLine = 12;
    int rows = 0;
    const CompositeRowSink sink{countRow, &rows};
    // The unchanged plan has to work first. Each later plan differs from it in one field, so a
    // refusal can be put down to that field.
    EXPECT_EQ(decodeCompositeImage(handle, base, sink), FLT_SUCCESS);
    EXPECT_EQ(rows, 2);
    // Zero, a negative, the first value above 32 and both ends of the range are tried; the
    // extremes would overflow if multiplied by the width before being checked.
    for (int32_t bitsPerPixel : {0, -7, 33, INT32_MAX, INT32_MIN}) {
        CompositePlan plan = base;
        plan.bitsPerPixel = bitsPerPixel;
        EXPECT_EQ(decodeCompositeImage(handle, plan, sink), FLT_UNSUPPORTED_BITS_PER_PIXEL) << bitsPerPixel;
    }
    CompositePlan fewerStored = base;
    // The file is said to store two channels while three are to be decoded, so the third would
    // have no data to come from.
    fewerStored.storedChannels = 2;
    EXPECT_EQ(decodeCompositeImage(handle, fewerStored, sink), FLT_INVALID_FORMAT);
    const CompositeRowSink noSink{nullptr, nullptr};
    EXPECT_EQ(decodeCompositeImage(handle, base, noSink), FLT_INVALID_PARAMETER);
    // The count still stands at the two rows of the first decode, so none of the refused plans
    // called the sink.
    EXPECT_EQ(rows, 2);
    // The handle is closed while the temporary file object still exists, as that is destroyed only
    // at the end of the scope.
    hostFileClose(handle);
}

}  // namespace
