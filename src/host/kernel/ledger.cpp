// Ledger counters, fault injection and limits. Global by nature: they describe
// the whole host process, so tests can read them around any call.
#include <atomic>

#include "host/host_ledger.h"
#include "ledger_state.h"

namespace host {
namespace {

// These counters are independent atomics, so a ledger read while other threads allocate may mix
// moments, such as a new byte total beside an old block count.
std::atomic<uint32_t> liveBlocks{0};
std::atomic<uint64_t> liveBytes{0};
std::atomic<uint32_t> liveBitmaps{0};
std::atomic<uint32_t> openFiles{0};

constexpr uint64_t kGiB = uint64_t{1} << 30;
std::atomic<uint64_t> maxAllocation{kGiB};
std::atomic<uint64_t> maxLiveBytes{2 * kGiB};

// A zero mask means disarmed: operations then pass without being counted.
std::atomic<uint32_t> faultClasses{0};
std::atomic<uint64_t> faultNth{0};
std::atomic<int32_t> faultMode{HOST_FAULT_FAIL};
std::atomic<uint64_t> faultCounted{0};
std::atomic<bool> faultFired{false};

}  // namespace

Fault countOperation(uint32_t faultClass) {
    if ((faultClasses.load() & faultClass) == 0) return Fault::none;
    // The atomic increment gives concurrent callers different numbers. With nth 3, operations 1
    // and 2 pass, 3 is hit and 4 passes again; nth 0 counts without hitting.
    uint64_t n = faultCounted.fetch_add(1) + 1;
    uint64_t nth = faultNth.load();
    if (nth == 0 || n != nth) return Fault::none;
    faultFired.store(true);
    return faultMode.load() == HOST_FAULT_SHORT ? Fault::fallShort : Fault::fail;
}

bool reserveBytes(uint64_t bytes) {
    uint64_t single = maxAllocation.load();
    // A limit of 0 switches that check off, here and for the live total.
    if (single != 0 && bytes > single) return false;
    uint64_t cap = maxLiveBytes.load();
    uint64_t current = liveBytes.load();
    for (;;) {
        // Tested before adding, since a wrapped sum would look small and slip under the cap.
        if (bytes > UINT64_MAX - current) return false;
        if (cap != 0 && current + bytes > cap) return false;
        // A failed exchange reloads current, so both checks run again on the new total before the
        // next try.
        if (liveBytes.compare_exchange_weak(current, current + bytes)) return true;
    }
}

void releaseBytes(uint64_t bytes) { liveBytes.fetch_sub(bytes); }

// A delta of -1 becomes 0xFFFFFFFF, and adding that modulo 2^32 subtracts one.
void noteBlock(int delta) { liveBlocks.fetch_add(static_cast<uint32_t>(delta)); }
void noteBitmap(int delta) { liveBitmaps.fetch_add(static_cast<uint32_t>(delta)); }
void noteFile(int delta) { openFiles.fetch_add(static_cast<uint32_t>(delta)); }

}  // namespace host

using namespace host;

HOST_API void FLT_CALL hostLedgerRead(HostLedger *ledger) {
    if (ledger == nullptr) return;
    ledger->liveBlocks = liveBlocks.load();
    ledger->liveBytes = liveBytes.load();
    ledger->liveBitmaps = liveBitmaps.load();
    ledger->openFiles = openFiles.load();
}

HOST_API void FLT_CALL hostFaultArm(uint32_t classes, uint64_t nth, int32_t mode) {
    // The mask is cleared first and set last, so operations starting in between are not counted
    // against a half-changed setup.
    faultClasses.store(0);
    faultCounted.store(0);
    faultFired.store(false);
    faultNth.store(nth);
    faultMode.store(mode);
    faultClasses.store(classes & HOST_FAULT_ALL);
}

HOST_API void FLT_CALL hostFaultDisarm(void) {
    // The count and the fired flag survive disarming, so they can still be read afterwards; the
    // next arming resets them.
    faultClasses.store(0);
    faultNth.store(0);
}

HOST_API uint64_t FLT_CALL hostFaultCounted(void) { return faultCounted.load(); }

HOST_API int32_t FLT_CALL hostFaultFired(void) { return faultFired.load() ? 1 : 0; }

HOST_API int32_t FLT_CALL hostFaultCount(uint32_t classes) {
    switch (countOperation(classes)) {
    case Fault::fail: return HOST_FAULT_FAIL;
    case Fault::fallShort: return HOST_FAULT_SHORT;
    case Fault::none: break;
    }
    return 0;
}

HOST_API void FLT_CALL hostLimitsSet(const HostLimits *limits) {
    if (limits == nullptr) return;
    // Existing reservations stay as they are; a cap below the current total only refuses later
    // ones.
    maxAllocation.store(limits->maxAllocation);
    maxLiveBytes.store(limits->maxLiveBytes);
}

HOST_API void FLT_CALL hostLimitsGet(HostLimits *limits) {
    if (limits == nullptr) return;
    limits->maxAllocation = maxAllocation.load();
    limits->maxLiveBytes = maxLiveBytes.load();
}
