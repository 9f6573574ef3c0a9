// The attach hook has nothing to set up or tear down.
#include <cstdint>

#include <gtest/gtest.h>

#include "psdfilter.h"
#include "support/host_checks.h"

namespace psdtest {
namespace {

TEST(DllMain, ReturnsOneForEveryReason) {
    LedgerGuard ledger;
    int marker = 0;
    // 0 process detach, 1 process attach, 2 thread attach, 3 thread detach, and values no system sends.
    for (uint32_t reason : {1u, 2u, 3u, 0u, 4u, 0xFFFFFFFFu}) {
        EXPECT_EQ(DllMain(nullptr, reason, nullptr), 1) << reason;
        EXPECT_EQ(DllMain(&marker, reason, &marker), 1) << reason;
    }
}

}  // namespace
}  // namespace psdtest
