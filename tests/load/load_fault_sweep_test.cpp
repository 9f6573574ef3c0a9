// Every host operation of a load made to fail, or fall short, in turn: the load
// gives a failure status (or succeeds when the failure did not matter), the
// rows it delivered are right, and everything it took is given back.
#include <gtest/gtest.h>

#include "host/host_ledger.h"
#include "load_harness.h"
#include "support/host_checks.h"

namespace {

using namespace loadtest;
using psdtest::Bytes;
using psdtest::PsdSpec;

// One file shape to load. bitsPerPixel describes the host's rows and need not equal channels times
// depth: the cmyk_rle case stores five 8-bit channels yet is delivered at 32 bits.
struct SweepCase {
    const char *name;
    int16_t mode, depth, channels;
    int32_t bitsPerPixel;
    uint16_t compression;
};

class LoadFaultSweep : public ::testing::TestWithParam<std::tuple<SweepCase, int32_t>> {};

TEST_P(LoadFaultSweep, FailsCleanly) {
    psdtest::LedgerGuard ledger;
    const SweepCase &c = std::get<0>(GetParam());
    const int32_t mode = std::get<1>(GetParam());
    PsdSpec spec = psdtest::headerSpec({c.mode, c.depth, c.channels, 7, 3, c.compression});
    // Mode 2 is indexed colour, whose palette is three tables of 256 bytes, 768 in all. The rows
    // are compared as indexes, so the palette's values do not matter here.
    if (c.mode == 2) spec.colorModeData.assign(768, 0x42);
    spec.planes = patternPlanes(spec, c.channels);
    const std::vector<Bytes> expected = expectedRows(spec, c.bitsPerPixel);
    psdtest::TempFile file(psdtest::buildPsd(spec));
    HostBitmap bitmap = describedBitmap(7, 3, c.bitsPerPixel);
    RowLog log;

    auto call = [&] {
        // The sweep runs this lambda many times. Without a fresh log, rows from earlier runs would
        // pile up and break the comparison.
        log = RowLog{};
        LoadRequest request = loadRequest(file.path(), bitmap, log);
        return fltLoad(&request);
    };
    auto check = [&](int32_t status, uint64_t k) {
        std::vector<Bytes> delivered = rowBytes(log);
        // A fault that did not stop the load must not have changed it either, so the full set of
        // rows is required.
        if (status == FLT_SUCCESS) {
            EXPECT_EQ(delivered, expected) << "fault " << k;
            return;
        }
        EXPECT_NE(k, 0u) << "only a fault may make the load fail";
        EXPECT_TRUE(status == FLT_READ_FAILED || status == FLT_NO_MEMORY || status == FLT_OPEN_FAILED ||
                    status == FLT_SEEK_FAILED)
            << "fault " << k << " status " << status;
        // This must stop the check before the next statement, where a count above expected.size()
        // would move the iterator past the end.
        ASSERT_LE(delivered.size(), expected.size()) << "fault " << k;
        // A failed load may have delivered none, some or all of the three rows, but those must be
        // the first ones, in order and intact.
        EXPECT_EQ(delivered, std::vector<Bytes>(expected.begin(), expected.begin() + delivered.size()))
            << "fault " << k;
    };
    uint64_t operations = psdtest::sweepHostFaults(HOST_FAULT_ALL, mode, call, check);
    // Keeps the test from passing on a sweep that hardly reached the loader.
    EXPECT_GT(operations, 10u);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, LoadFaultSweep,
    ::testing::Combine(::testing::Values(SweepCase{"grey_raw", 1, 8, 1, 8, 0},
                                         SweepCase{"grey_rle", 1, 8, 1, 8, 1},
                                         SweepCase{"rgb_raw", 3, 8, 3, 24, 0},
                                         SweepCase{"rgba_rle", 3, 8, 4, 32, 1},
                                         SweepCase{"indexed_raw", 2, 8, 1, 8, 0},
                                         SweepCase{"indexed_rle", 2, 8, 1, 8, 1},
                                         SweepCase{"cmyk_rle", 4, 8, 5, 32, 1},
                                         SweepCase{"bitmap_rle", 0, 1, 1, 1, 1}),
                       ::testing::Values(HOST_FAULT_FAIL, HOST_FAULT_SHORT)),
    [](const auto &param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) == HOST_FAULT_FAIL ? "_fail" : "_short");
    });

}  // namespace
