// Every host operation the probe makes, failing in turn.
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "host/host_ledger.h"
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

}  // namespace
}  // namespace psdtest
