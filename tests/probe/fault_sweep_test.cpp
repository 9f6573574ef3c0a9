// Every host operation the probe makes, failing in turn.
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "host/host_ledger.h"
#include "describe_harness.h"
#include "layer_fixture.h"
#include "probe_harness.h"
#include "support/host_checks.h"

namespace psdtest {
namespace {

struct SweepCase {
    const char *name;
    uint32_t classes;
    int32_t mode;
};

class ProbeFaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(ProbeFaultSweep, EveryFaultGivesAStatusAndReleasesEverything) {
    LedgerGuard ledger;
    PsdSpec spec = threeLayerSpec();
    spec.colorModeData.assign(6, 1);
    spec.resources.insert(spec.resources.begin(), makeResource(1000, "ab", Bytes(5, 2)));
    OpenFile file(buildPsd(spec));

    ImageFileInfo reference = patternInfo();
    LayerInfo referenceLayer = patternLayerInfo();
    LoadRequest load{};
    load.LayerIndex = 1;
    load.Layer = &referenceLayer;
    InfoRequest request{file.handle(), &reference, &load};
    ASSERT_EQ(fltInfo(&request), FLT_SUCCESS);
    ASSERT_EQ(reference.Width, 50);

    hostFileSeek(file.handle(), 0, HOST_SEEK_SET);
    ImageFileInfo info{};
    LayerInfo layer{};
    load.Layer = &layer;
    request.Info = &info;
    // A failed read is a read failure; a failed seek goes unexamined and
    // shows up as a short read, or not at all; a failed allocation is
    // FLT_NO_MEMORY. The header checks cannot fire: the file is always rewound.
    const SweepCase c = GetParam();
    std::set<int32_t> plausible = {FLT_SUCCESS, FLT_READ_FAILED};
    if (c.classes & HOST_FAULT_MEMORY) plausible.insert(FLT_NO_MEMORY);
    auto call = [&] {
        info = patternInfo();
        layer = patternLayerInfo();
        return fltInfo(&request);
    };
    auto check = [&](int32_t status, uint64_t k) {
        if (k == 0) {
            EXPECT_EQ(status, FLT_SUCCESS);
            expectInfoEqual(info, reference, "unfaulted run");
            EXPECT_EQ(0, std::memcmp(&layer, &referenceLayer, sizeof layer));
        } else if (c.classes == HOST_FAULT_MEMORY) {
            EXPECT_EQ(status, FLT_NO_MEMORY) << "k=" << k;
        } else {
            EXPECT_TRUE(plausible.count(status) != 0) << "k=" << k << " status " << status;
        }
        // Seek faults go unexamined, so the next run starts from a known place.
        hostFileSeek(file.handle(), 0, HOST_SEEK_SET);
    };
    int readFailures = 0;
    auto countingCheck = [&](int32_t status, uint64_t k) {
        if (k != 0 && status == FLT_READ_FAILED) ++readFailures;
        check(status, k);
    };
    uint64_t operations = sweepHostFaults(c.classes, c.mode, call, countingCheck);
    EXPECT_GT(operations, 0u);
    if (c.classes == HOST_FAULT_MEMORY) {
        EXPECT_EQ(operations, 1u);  // the entry array alone
    } else {
        EXPECT_GT(readFailures, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ProbeFaultSweep,
                         ::testing::Values(SweepCase{"AllFail", HOST_FAULT_ALL, HOST_FAULT_FAIL},
                                           SweepCase{"AllShort", HOST_FAULT_ALL, HOST_FAULT_SHORT},
                                           SweepCase{"FilesShort", HOST_FAULT_FILE, HOST_FAULT_SHORT},
                                           SweepCase{"MemoryFail", HOST_FAULT_MEMORY, HOST_FAULT_FAIL}),
                         [](const auto &param) { return std::string(param.param.name); });


class DescribeFaultSweep : public ::testing::TestWithParam<SweepCase> {};

// The walk's buffers are released on every path; a fault is a read failure or
// a memory failure, and a walk that still succeeds has read every record's
// geometry (only what the extra data adds may be missing after a short read).
TEST_P(DescribeFaultSweep, EveryFaultGivesAStatusAndReleasesEverything) {
    LedgerGuard ledger;
    PsdSpec spec = threeLayerSpec();
    spec.layers[1].blocks = {unicodeNameBlock(u"\u00E0bc"), sectionBlock(1, "pass"), fillOpacityBlock(3)};
    for (int16_t id = 3; id < 30; ++id) spec.layers[0].channels.push_back(makeChannel(id, Bytes(24, 1), 0));
    OpenFile file(buildPsd(spec));
    const DescribeResult reference = describeHandle(file.handle());
    ASSERT_EQ(reference.status, FLT_SUCCESS);
    ASSERT_EQ(reference.layers.size(), 3u);
    ASSERT_EQ(reference.layers[1].name, "\xC3\xA0" "bc");
    hostFileSeek(file.handle(), 0, HOST_SEEK_SET);

    const SweepCase c = GetParam();
    DescribeResult got;
    auto call = [&] {
        got = describeHandle(file.handle());
        return got.status;
    };
    auto check = [&](int32_t status, uint64_t k) {
        if (c.classes == HOST_FAULT_MEMORY && k != 0) {
            EXPECT_EQ(status, FLT_NO_MEMORY) << "k=" << k;
        } else if (k != 0) {
            const bool memory = (c.classes & HOST_FAULT_MEMORY) != 0 && status == FLT_NO_MEMORY;
            EXPECT_TRUE(status == FLT_SUCCESS || status == FLT_READ_FAILED || memory)
                << "k=" << k << " status " << status;
        }
        if (status == FLT_SUCCESS) {
            ASSERT_EQ(got.layers.size(), 3u) << "k=" << k;
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(got.layers[i].record.top, reference.layers[i].record.top) << "k=" << k;
                EXPECT_EQ(got.layers[i].record.right, reference.layers[i].record.right) << "k=" << k;
                EXPECT_EQ(got.layers[i].channels, reference.layers[i].channels) << "k=" << k;
            }
            if (k == 0) {
                EXPECT_EQ(got.layers[1].name, reference.layers[1].name);
            }
        }
        // Seek faults go unexamined by the probe's checks, so the next run starts from a known place.
        hostFileSeek(file.handle(), 0, HOST_SEEK_SET);
    };
    const uint64_t operations = sweepHostFaults(c.classes, c.mode, call, check);
    EXPECT_GT(operations, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, DescribeFaultSweep,
                         ::testing::Values(SweepCase{"AllFail", HOST_FAULT_ALL, HOST_FAULT_FAIL},
                                           SweepCase{"AllShort", HOST_FAULT_ALL, HOST_FAULT_SHORT},
                                           SweepCase{"FilesShort", HOST_FAULT_FILE, HOST_FAULT_SHORT},
                                           SweepCase{"MemoryFail", HOST_FAULT_MEMORY, HOST_FAULT_FAIL}),
                         [](const auto &param) { return std::string(param.param.name); });

}  // namespace
}  // namespace psdtest
