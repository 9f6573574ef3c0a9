// Every host operation of a layer load made to fail, or fall short, in turn:
// the load gives a failure status (or succeeds when the failure did not
// matter, with the right rows and transparency), and everything it took is
// given back.
#include <gtest/gtest.h>

#include "host/host_ledger.h"
#include "layer_harness.h"
#include "support/host_checks.h"

namespace {

using namespace loadtest;
using psdtest::Bytes;
using psdtest::Layer;
using psdtest::PsdSpec;

struct LayerSweepCase {
    const char *name;
    int16_t mode, depth;
    std::vector<int16_t> ids;
    uint16_t compression;
    bool masked;
    int32_t bitsPerPixel;
};

class LayerFaultSweep : public ::testing::TestWithParam<std::tuple<LayerSweepCase, int32_t>> {};

TEST_P(LayerFaultSweep, FailsCleanly) {
    psdtest::LedgerGuard ledger;
    const LayerSweepCase &c = std::get<0>(GetParam());
    const int32_t mode = std::get<1>(GetParam());
    const size_t sampleBytes = c.depth == 16 ? 2 : 1;
    Layer earlier = patternLayer(0, 0, 2, 3, {-1, 0, 1, 2}, 1, sampleBytes, 2);
    Layer chosen = patternLayer(1, 1, 4, 6, c.ids, c.compression, sampleBytes, 5);
    if (c.masked) {
        chosen.hasMask = true;
        chosen.maskRect = {1, 1, 3, 3};
        fillPatternPlanes(chosen, sampleBytes, 5);
    }
    const int16_t channels = c.mode == 1 ? 1 : c.mode == 3 ? 3 : 4;
    PsdSpec spec = psdtest::headerSpec({c.mode, c.depth, channels, 8, 8});
    spec.layers = {earlier, chosen};
    psdtest::TempFile file(psdtest::buildPsd(spec));
    std::vector<Bytes> rows = expectedLayerRows(spec, 1);
    const std::vector<Bytes> transparency = expectedTransparency(spec, 1);
    if (c.bitsPerPixel == 32) {
        // Widened by the depth conversion: opaque alpha after each pixel. A
        // conversion that failed unnoticed would hand out 24-bit rows here.
        for (Bytes &row : rows) {
            Bytes wide(static_cast<size_t>(paddedRowBytes(5, 32)), 0);
            for (size_t x = 0; x < 5; ++x) {
                std::copy(row.begin() + 3 * x, row.begin() + 3 * x + 3, wide.begin() + 4 * x);
                wide[4 * x + 3] = 255;
            }
            row = wide;
        }
    } else {
        ASSERT_EQ(c.bitsPerPixel, c.mode == 1 ? 8 : 24);
    }

    LayerOutcome got;
    bool sawShortRow = false, sawShortStore = false;
    auto call = [&] {
        got = loadLayer(file.path(), 1, 5, 3, c.bitsPerPixel);
        return got.status;
    };
    auto check = [&](int32_t status, uint64_t k) {
        std::vector<Bytes> delivered = rowBytes(got.log);
        if (status == FLT_SUCCESS) {
            EXPECT_EQ(delivered, rows) << "fault " << k;
            EXPECT_EQ(got.transparencyRows, transparency) << "fault " << k;
            EXPECT_EQ(got.info.left, 1) << "fault " << k;
            return;
        }
        EXPECT_NE(k, 0u) << "only a fault may make the load fail";
        sawShortRow |= status == 0;
        sawShortStore |= status == 2;
        // A short count table reads as a damaged layer; a row the host hands
        // back short ends the load with 0, a plane row stored short (half its
        // columns) with that count.
        EXPECT_TRUE(status == FLT_READ_FAILED || status == FLT_NO_MEMORY || status == FLT_OPEN_FAILED ||
                    status == FLT_INVALID_FORMAT || status == 0 || status == 2)
            << "fault " << k << " status " << status;
        EXPECT_EQ(got.info.left, -12345) << "fault " << k;
        ASSERT_LE(delivered.size(), rows.size()) << "fault " << k;
        EXPECT_EQ(delivered, std::vector<Bytes>(rows.begin(), rows.begin() + delivered.size())) << "fault " << k;
    };
    uint64_t operations = psdtest::sweepHostFaults(HOST_FAULT_ALL, mode, call, check);
    EXPECT_GT(operations, 30u);
    if (mode == HOST_FAULT_SHORT) {
        EXPECT_TRUE(sawShortRow);
        EXPECT_TRUE(sawShortStore || c.ids.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layers, LayerFaultSweep,
    ::testing::Combine(::testing::Values(LayerSweepCase{"rgb_masked_rle", 3, 8, {-1, 0, 1, 2, -2}, 1, true, 24},
                                         LayerSweepCase{"rgb_raw_missing_blue", 3, 8, {-1, 0, 1}, 0, false, 24},
                                         LayerSweepCase{"cmyk_rle", 4, 8, {-1, 0, 1, 2, 3}, 1, false, 24},
                                         LayerSweepCase{"cmyk_missing_black", 4, 8, {0, 1, 2}, 0, false, 24},
                                         LayerSweepCase{"grey16_rle", 1, 16, {-1, 0}, 1, false, 8},
                                         LayerSweepCase{"grey_no_channels", 1, 8, {}, 0, false, 8},
                                         LayerSweepCase{"rgb_widened_to_32", 3, 8, {-1, 0, 1, 2}, 1, false, 32}),
                       ::testing::Values(HOST_FAULT_FAIL, HOST_FAULT_SHORT)),
    [](const auto &param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) == HOST_FAULT_FAIL ? "_fail" : "_short");
    });

}  // namespace
