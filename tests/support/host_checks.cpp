#include "support/host_checks.h"

namespace psdtest {

bool operator==(const HostLedger &a, const HostLedger &b) {
    return a.liveBlocks == b.liveBlocks && a.liveBytes == b.liveBytes && a.liveBitmaps == b.liveBitmaps &&
           a.openFiles == b.openFiles;
}

static void expectLedger(const HostLedger &before, const HostLedger &after, const char *when, uint64_t k) {
    EXPECT_EQ(after.liveBlocks, before.liveBlocks) << when << " k=" << k;
    EXPECT_EQ(after.liveBytes, before.liveBytes) << when << " k=" << k;
    EXPECT_EQ(after.liveBitmaps, before.liveBitmaps) << when << " k=" << k;
    EXPECT_EQ(after.openFiles, before.openFiles) << when << " k=" << k;
}

LedgerGuard::~LedgerGuard() {
    HostLedger after{};
    hostLedgerRead(&after);
    expectLedger(before_, after, "ledger", 0);
}

uint64_t sweepHostFaults(uint32_t classes, int32_t mode, const std::function<int32_t()> &call,
                         const std::function<void(int32_t status, uint64_t k)> &check) {
    // An upper bound keeps a runaway call from looping the test forever.
    const uint64_t limit = 1000000;
    for (uint64_t k = 1; k < limit; ++k) {
        HostLedger before{}, after{};
        hostLedgerRead(&before);
        hostFaultArm(classes, k, mode);
        int32_t status = call();
        bool fired = hostFaultFired() != 0;
        hostFaultDisarm();
        hostLedgerRead(&after);
        expectLedger(before, after, "after faulted call", k);
        if (!fired) {
            check(status, 0);
            return k - 1;
        }
        check(status, k);
        if (::testing::Test::HasFatalFailure()) return k;
    }
    ADD_FAILURE() << "fault sweep did not end";
    return limit;
}

}  // namespace psdtest
