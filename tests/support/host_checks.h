// Ledger checks and the fault-injection sweep shared by the entry-point tests.
#pragma once

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "host/host_ledger.h"

namespace psdtest {

bool operator==(const HostLedger &a, const HostLedger &b);

// Expects, when it goes out of scope, the host ledger to be where it was made.
class LedgerGuard {
public:
    LedgerGuard() { hostLedgerRead(&before_); }
    ~LedgerGuard();
    LedgerGuard(const LedgerGuard &) = delete;
    LedgerGuard &operator=(const LedgerGuard &) = delete;
private:
    HostLedger before_{};
};

// Runs `call` with the k-th counted host operation failing (k = 1, 2, ...)
// until a run in which the armed fault was never reached. After each run the
// ledger must be back where it started and `check(status, k)` may add its own
// expectations. Returns the number of faulted runs (the operations the call
// makes). The final, unfaulted run's status is passed to check with k = 0.
uint64_t sweepHostFaults(uint32_t classes, int32_t mode, const std::function<int32_t()> &call,
                         const std::function<void(int32_t status, uint64_t k)> &check);

}  // namespace psdtest
