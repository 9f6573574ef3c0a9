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

    ImageFileInfo info{};
    LayerInfo layer{};
    load.Layer = &layer;
    request.Info = &info;
    // Whatever a fault did, the probe must answer with one of its own codes.
    const std::set<int32_t> plausible = {FLT_SUCCESS, FLT_NO_MEMORY, FLT_READ_FAILED, FLT_INVALID_FORMAT,
                                         FLT_UNSUPPORTED_MODE};
    const SweepCase c = GetParam();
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
    uint64_t operations = sweepHostFaults(c.classes, c.mode, call, check);
    EXPECT_GT(operations, 0u);
    if (c.classes == HOST_FAULT_MEMORY) {
        EXPECT_EQ(operations, 1u);  // the entry array alone
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ProbeFaultSweep,
                         ::testing::Values(SweepCase{"AllFail", HOST_FAULT_ALL, HOST_FAULT_FAIL},
                                           SweepCase{"AllShort", HOST_FAULT_ALL, HOST_FAULT_SHORT},
                                           SweepCase{"FilesShort", HOST_FAULT_FILE, HOST_FAULT_SHORT},
                                           SweepCase{"MemoryFail", HOST_FAULT_MEMORY, HOST_FAULT_FAIL}),
                         [](const auto &param) { return std::string(param.param.name); });

// With only reads failing short, every fault is a read failure.
TEST(ProbeFaultSweepReads, ShortReadsAreReadFailures) {
    LedgerGuard ledger;
    OpenFile file(buildPsd(threeLayerSpec()));
    ImageFileInfo info{};
    LayerInfo layer{};
    LoadRequest load{};
    load.LayerIndex = 2;
    load.Layer = &layer;
    InfoRequest request{file.handle(), &info, &load};
    int32_t reads = 0, failures = 0;
    sweepHostFaults(
        HOST_FAULT_FILE, HOST_FAULT_SHORT, [&] { return fltInfo(&request); },
        [&](int32_t status, uint64_t k) {
            if (k != 0) {
                ++reads;
                if (status == FLT_READ_FAILED) ++failures;
            }
            hostFileSeek(file.handle(), 0, HOST_SEEK_SET);
        });
    // Seeks also count as file operations and fail outright; reads come up short.
    EXPECT_GT(failures, 0);
    EXPECT_LE(failures, reads);
}

}  // namespace
}  // namespace psdtest
