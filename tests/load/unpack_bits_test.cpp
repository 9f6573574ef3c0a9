/*
 * Checks unpackBitsRow against hand-written coded rows and against rows packed by the test writer.
 * The table cases run at stride one and cover codes cut by the end of the row or by the end of the
 * input. The later tests add wider strides and long rows. Buffers are prefilled with 0xEE wherever
 * untouched bytes matter, so a stray write shows up as a changed filler.
 */
#include <gtest/gtest.h>

#include "load/unpack_bits.h"
#include "support/psd_writer.h"

namespace {

using psdtest::Bytes;

// When produced is smaller than rowLength, the remaining places of row are the zeros the decoder
// must write itself.
struct UnpackCase {
    const char *name;
    Bytes coded;
    uint32_t rowLength;
    Bytes row;          // expected row
    uint32_t produced;  // bytes that came from the coded data
};

Bytes repeat(uint8_t value, size_t n) { return Bytes(n, value); }
Bytes join(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class UnpackVectors : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(UnpackVectors, DecodesTheRowAtStrideOne) {
    const UnpackCase &c = GetParam();
    Bytes out(c.rowLength + 4, 0xEE);  // guard bytes after the row stay untouched
    uint32_t produced =
        unpackBitsRow(c.coded.data(), static_cast<uint32_t>(c.coded.size()), out.data(), 1, c.rowLength);
    EXPECT_EQ(produced, c.produced);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + c.rowLength), c.row);
    EXPECT_EQ(Bytes(out.begin() + c.rowLength, out.end()), repeat(0xEE, 4));
}

INSTANTIATE_TEST_SUITE_P(
    PackBits, UnpackVectors,
    ::testing::Values(
        // 128 is a run of 129 copies; the next header follows it.
        UnpackCase{"run128_in_200", {128, 7, 0xBA, 9}, 200, join(repeat(7, 129), repeat(9, 71)), 200},
        UnpackCase{"run128_cut_to_100", {128, 7, 0, 1}, 100, repeat(7, 100), 100},
        UnpackCase{"literal127_cut", join({127}, repeat(5, 128)), 10, repeat(5, 10), 10},
        UnpackCase{"run_cut_at_row_end", {0x81, 3, 0x81, 4}, 130, join(repeat(3, 128), repeat(4, 2)), 130},
        UnpackCase{"literal_then_run", {2, 1, 2, 3, 0xFE, 9}, 6, {1, 2, 3, 9, 9, 9}, 6},
        UnpackCase{"run_255_gives_two", {0xFF, 6}, 2, {6, 6}, 2},
        UnpackCase{"bytes_after_complete_row_ignored", {0, 1, 0, 2, 0x80}, 2, {1, 2}, 2},
        UnpackCase{"empty_row_reads_nothing", {0x80}, 0, {}, 0},
        // Coded bytes that end before the row: never read past them, rest zero.
        UnpackCase{"literal_runs_out", {4, 1, 2}, 5, {1, 2, 0, 0, 0}, 2},
        UnpackCase{"run_without_value", {1, 8, 9, 0xFD}, 5, {8, 9, 0, 0, 0}, 2},
        UnpackCase{"no_coded_bytes", {}, 3, {0, 0, 0}, 0}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(UnpackBitsRow, WritesEveryStrideThPlaceOnly) {
    for (uint32_t stride : {2u, 3u, 4u, 5u, 7u}) {
        Bytes row(300);
        // Five equal bytes, then six changing ones, so the coded row mixes runs with literals.
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i % 11 < 5 ? 42 : i * 13);
        Bytes coded = psdtest::packBits(row);
        Bytes out(row.size() * stride, 0xEE);
        // Starting at byte 1 proves that the places before and between samples are left alone. The
        // last write still fits: at stride 2, sample 299 lands on byte 599 of 600.
        EXPECT_EQ(unpackBitsRow(coded.data(), static_cast<uint32_t>(coded.size()), out.data() + 1 % stride, stride,
                                static_cast<uint32_t>(row.size())),
                  row.size());
        for (size_t i = 0; i < out.size(); ++i) {
            if (i % stride == 1 % stride)
                EXPECT_EQ(out[i], row[i / stride]) << "stride " << stride << " byte " << i;
            else
                EXPECT_EQ(out[i], 0xEE) << "stride " << stride << " byte " << i;
        }
    }
}

TEST(UnpackBitsRow, ShortCodedRowClearsItsOwnPlacesAtStride) {
    Bytes out(12, 0xEE);
    // Header 1 announces two literals, which go to bytes 0 and 3; bytes 6 and 9 are then cleared
    // and not counted.
    const Bytes coded = {1, 4, 5};  // two of four samples
    EXPECT_EQ(unpackBitsRow(coded.data(), 3, out.data(), 3, 4), 2u);
    EXPECT_EQ(out, (Bytes{4, 0xEE, 0xEE, 5, 0xEE, 0xEE, 0, 0xEE, 0xEE, 0, 0xEE, 0xEE}));
}

TEST(UnpackBitsRow, RoundTripsTheTestWriter) {
    Bytes row(1000);
    // Blocks of 200 bytes alternate between changing values and 17. Both are longer than one code
    // can hold, 128 literals or 129 copies, so the writer has to split them.
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>((i / 200) % 2 ? 17 : (i * 7) % 256);
    Bytes coded = psdtest::packBits(row);
    Bytes out(row.size());
    EXPECT_EQ(unpackBitsRow(coded.data(), static_cast<uint32_t>(coded.size()), out.data(), 1, 1000), 1000u);
    EXPECT_EQ(out, row);
}

}  // namespace
