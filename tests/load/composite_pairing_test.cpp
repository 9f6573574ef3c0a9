// Every pairing of file and destination the probe reports, raw and run-length:
// the rows must be the file's samples in the destination's layout.
#include <gtest/gtest.h>

#include "load_harness.h"
#include "support/host_checks.h"

namespace {

using namespace loadtest;
using psdtest::PsdSpec;

// An aggregate filled by position from kPairings, so the order of the fields matters. Rows that
// stop after bitsPerPixel keep the 13 by 5 default, and the first row sets only a width of 21.
struct Pairing {
    const char *name;
    int16_t mode;
    int16_t depth;
    int16_t channels;  // stored
    int32_t bitsPerPixel;
    uint32_t width = 13;
    uint32_t height = 5;
};

struct PairingCase {
    Pairing pairing;
    uint16_t compression;
};

PsdSpec specFor(const Pairing &p, uint16_t compression) {
    PsdSpec spec = psdtest::headerSpec({p.mode, p.depth, p.channels, p.width, p.height, compression});
    // Mode 2 is indexed colour, whose pixels need a palette of 768 bytes, 256 for each of red,
    // green and blue. The cast wraps the pattern at 256, so entry 52 holds 260 - 256 = 4.
    if (p.mode == 2) {
        spec.colorModeData.resize(768);
        for (size_t i = 0; i < 768; ++i) spec.colorModeData[i] = static_cast<uint8_t>(i * 5);
    }
    spec.planes = patternPlanes(spec, p.channels);
    return spec;
}

class CompositePairing : public ::testing::TestWithParam<PairingCase> {};

TEST_P(CompositePairing, DeliversTheFileRowsInTheDestinationLayout) {
    psdtest::LedgerGuard ledger;
    const Pairing &p = GetParam().pairing;
    PsdSpec spec = specFor(p, GetParam().compression);
    HostBitmap bitmap = describedBitmap(static_cast<int32_t>(p.width), static_cast<int32_t>(p.height), p.bitsPerPixel);
    LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
    ASSERT_EQ(out.status, FLT_SUCCESS);
    EXPECT_FALSE(out.log.wrongArguments);
    ASSERT_EQ(out.log.rows.size(), p.height);
    EXPECT_EQ(rowBytes(out.log), expectedRows(spec, p.bitsPerPixel));
    // Ties each delivery to its row number: rows must arrive once each, from 0 upwards, as well as
    // hold the right bytes.
    for (size_t y = 0; y < out.log.rows.size(); ++y) EXPECT_EQ(out.log.rows[y].index, static_cast<int32_t>(y));
}

// The sizes leave rows that don't end on a round boundary: 21 one-bit pixels fill two bytes and
// five bits of a third, and 13 pixels at 24 bits take 39 bytes. The 2100 pixel bitmap has 263
// bytes a row, more than the 128 a single PackBits run can cover.
const Pairing kPairings[] = {
    {"bitmap_1bit", 0, 1, 1, 1, 21},
    {"bitmap_1bit_wide", 0, 1, 1, 1, 2100, 3},
    {"grey8_1ch", 1, 8, 1, 8},
    {"grey8_2ch", 1, 8, 2, 8},
    {"grey8_3ch", 1, 8, 3, 8},
    {"grey8_4ch", 1, 8, 4, 8},
    {"duotone_as_grey", 8, 8, 1, 8},
    {"grey16_1ch", 1, 16, 1, 16},
    {"grey16_2ch", 1, 16, 2, 16},
    {"indexed", 2, 8, 1, 8},
    {"indexed_2ch_16", 2, 8, 2, 16},
    {"indexed_3ch_24", 2, 8, 3, 24},
    {"indexed_4ch_32", 2, 8, 4, 32},
    {"rgb_3ch_24", 3, 8, 3, 24},
    {"rgb_3ch_24_wide", 3, 8, 3, 24, 300, 4},
    {"rgb_4ch_32", 3, 8, 4, 32},
    {"rgb_5ch_keeps_4", 3, 8, 5, 32},
    {"rgb_6ch_keeps_4", 3, 8, 6, 32},
    {"rgb_4ch_24_drops_alpha", 3, 8, 4, 24},
    {"cmyk_4ch_24", 4, 8, 4, 24},
    {"cmyk_5ch_32", 4, 8, 5, 32},
    {"cmyk_7ch_keeps_5", 4, 8, 7, 32},
    {"cmyk_5ch_32_wide", 4, 8, 5, 32, 301, 3},
};

std::vector<PairingCase> allCases() {
    std::vector<PairingCase> cases;
    // Compression 0 is raw and 1 is run-length, so the 23 pairings give 46 cases.
    for (const Pairing &p : kPairings)
        for (uint16_t compression : {0, 1}) cases.push_back({p, compression});
    return cases;
}

// The suffix keeps the two cases of a pairing apart, since test names in a suite must be unique.
INSTANTIATE_TEST_SUITE_P(Table, CompositePairing, ::testing::ValuesIn(allCases()), [](const auto &param) {
    return std::string(param.param.pairing.name) + (param.param.compression ? "_rle" : "_raw");
});

}  // namespace
