// The ledger and fault injection: which operations count, how a fault is
// delivered, and that the shared sweep helper drives them.
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_imaging.h"
#include "host/host_kernel.h"
#include "host/host_ledger.h"
#include "support/host_checks.h"
#include "support/psd_writer.h"

namespace {

using psdtest::Bytes;
using psdtest::LedgerGuard;
using psdtest::TempFile;

// Disarms on each way out of a test, including the early return of a failed ASSERT, so an armed
// fault cannot reach the next test. Where a LedgerGuard is declared first, this object is
// destroyed before it, so the guard ends with no fault pending.
struct Disarm {
    ~Disarm() { hostFaultDisarm(); }
};

TEST(HostLedger, CountsBitmapsAndFiles) {
    LedgerGuard guard;
    HostLedger before{}, during{};
    hostLedgerRead(&before);
    HostBitmap bitmap;
    ASSERT_EQ(hostBitmapInit(&bitmap, 10, 3, 24), HOST_OK);
    ASSERT_EQ(hostBitmapAllocate(&bitmap, 1), HOST_OK);
    TempFile file(Bytes{1});
    int32_t handle = hostFileOpen(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_GE(handle, 0);
    hostLedgerRead(&during);
    EXPECT_EQ(during.liveBitmaps, before.liveBitmaps + 1);
    // Rows are padded: 10 pixels at 24 bits need 30 bytes but take 32, so 3 rows add 96 bytes.
    EXPECT_EQ(during.liveBytes, before.liveBytes + 3 * 32);
    // Bitmap storage adds to the live bytes but not to the block count, which is for hostMemAlloc.
    EXPECT_EQ(during.liveBlocks, before.liveBlocks);
    EXPECT_EQ(during.openFiles, before.openFiles + 1);
    hostBitmapFree(&bitmap);
    hostBitmapFree(&bitmap);  // a second free finds nothing to release
    EXPECT_EQ(hostFileClose(handle), HOST_OK);
}

TEST(HostLedger, NthOperationOfTheArmedClassFails) {
    LedgerGuard guard;
    Disarm disarm;
    // The count starts at 1 and covers the armed class only: a is operation 1, the bitmap init is
    // passed over, b is operation 2 and fails, c is operation 3.
    hostFaultArm(HOST_FAULT_MEMORY, 2, HOST_FAULT_FAIL);
    void *a = hostMemAlloc(8);
    HostBitmap bitmap;
    EXPECT_EQ(hostBitmapInit(&bitmap, 2, 2, 8), HOST_OK) << "bitmap class not armed";
    EXPECT_EQ(hostFaultFired(), 0);
    void *b = hostMemAlloc(8);
    void *c = hostMemAlloc(8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    // The fault is delivered once; later operations succeed again but still count, hence 3 counted
    // and 1 fired below.
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(hostFaultFired(), 1);
    EXPECT_EQ(hostFaultCounted(), 3u);
    hostMemFree(a);
    hostMemFree(c);
}

TEST(HostLedger, CountOnlyAndDisarm) {
    Disarm disarm;
    // Position 0 matches no operation, so this arming counts without failing anything.
    hostFaultArm(HOST_FAULT_ALL, 0, HOST_FAULT_FAIL);
    HostBitmap bitmap;
    EXPECT_EQ(hostBitmapInit(&bitmap, 2, 2, 8), HOST_OK);
    EXPECT_EQ(hostBitmapAllocate(&bitmap, 1), HOST_OK);
    EXPECT_EQ(hostBitmapUnlock(&bitmap), HOST_OK);  // not counted
    EXPECT_EQ(hostBitmapIsGray(&bitmap), 1);        // not counted
    hostBitmapFree(&bitmap);                        // not counted
    EXPECT_EQ(hostFaultCounted(), 2u);
    EXPECT_EQ(hostFaultFired(), 0);
    hostFaultDisarm();
    void *block = hostMemAlloc(1);
    // Disarming stops the counting but keeps the total readable: the allocation above leaves it at
    // 2.
    EXPECT_EQ(hostFaultCounted(), 2u);
    hostMemFree(block);
}

TEST(HostLedger, ShortFaultHalvesTransfersAndFailsTheRest) {
    LedgerGuard guard;
    Disarm disarm;
    TempFile file(Bytes(100, 7));
    int32_t handle = hostFileOpen(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_GE(handle, 0);
    uint8_t buffer[100];
    // Each arming delivers one fault, so every faulted call below needs its own. A short transfer
    // returns half the request, here 20 of 40 bytes.
    hostFaultArm(HOST_FAULT_FILE, 1, HOST_FAULT_SHORT);
    EXPECT_EQ(hostFileRead(handle, buffer, 40), 20);
    hostFaultArm(HOST_FAULT_FILE, 1, HOST_FAULT_SHORT);
    EXPECT_EQ(hostFileSeek(handle, 0, HOST_SEEK_SET), -1) << "a seek cannot fall short";
    hostFaultArm(HOST_FAULT_FILE, 1, HOST_FAULT_SHORT);
    // An open has no partial result either, so a short fault gives a negative value and there is
    // no second handle to close.
    EXPECT_LT(hostFileOpen(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ), 0);
    hostFaultArm(HOST_FAULT_FILE, 1, HOST_FAULT_FAIL);
    EXPECT_EQ(hostFileClose(handle), HOST_OK) << "close is not counted";
    // Arming also restarts the count, so the zero shows that the close was passed over, even with
    // the fault set for the very first operation.
    EXPECT_EQ(hostFaultCounted(), 0u);

    HostBitmap bitmap;
    ASSERT_EQ(hostBitmapInit(&bitmap, 16, 1, 8), HOST_OK);
    ASSERT_EQ(hostBitmapAllocate(&bitmap, 1), HOST_OK);
    hostFaultArm(HOST_FAULT_BITMAP, 1, HOST_FAULT_SHORT);
    EXPECT_EQ(hostBitmapGetRow(&bitmap, buffer, 0, 0, 16), 8);
    hostFaultArm(HOST_FAULT_BITMAP, 1, HOST_FAULT_SHORT);
    EXPECT_EQ(hostBitmapPutRow(&bitmap, buffer, 0, 0, 16), 8);
    hostFaultArm(HOST_FAULT_BITMAP, 1, HOST_FAULT_FAIL);
    EXPECT_LT(hostBitmapGetRowData(&bitmap, buffer, 0, 16), 0);
    hostFaultArm(HOST_FAULT_BITMAP, 1, HOST_FAULT_SHORT);
    // Fill returns a status, not a length, so a short fault has nothing to halve and becomes an
    // error.
    EXPECT_NE(hostBitmapFill(&bitmap, 0), HOST_OK);
    hostFaultDisarm();
    hostBitmapFree(&bitmap);
}

// A failed record fill leaves the record cleared, so releasing it is harmless.
TEST(HostLedger, FailedFillsLeaveClearedRecords) {
    LedgerGuard guard;
    Disarm disarm;
    HostBitmap source;
    ASSERT_EQ(hostBitmapInit(&source, 4, 4, 8), HOST_OK);
    ASSERT_EQ(hostBitmapAllocate(&source, 1), HOST_OK);
    HostBitmap *planes[3];
    HostBitmap records[3];
    for (int i = 0; i < 3; ++i) planes[i] = &records[i];
    // One bitmap can stand in for all three planes because the merge is meant to fail.
    HostBitmap *sources[3] = {&source, &source, &source};
    HostBitmap target;
    HostBitmap zero;
    // Clearing with memset sets padding bytes too, which the memcmp checks below also compare.
    std::memset(&zero, 0, sizeof zero);
    struct Case {
        const char *what;
        std::function<int32_t()> call;
        // Looks only at the records its own call writes: target for the first three cases, the
        // three plane records for separate.
        std::function<bool()> cleared;
    } cases[] = {
        {"init", [&] { return hostBitmapInit(&target, 4, 4, 8); },
         [&] { return std::memcmp(&target, &zero, sizeof zero) == 0; }},
        {"copy", [&] { return hostBitmapCopy(&target, &source); },
         [&] { return std::memcmp(&target, &zero, sizeof zero) == 0; }},
        {"merge", [&] { return hostColorMerge(&target, sources, HOST_MERGE_RGB); },
         [&] { return std::memcmp(&target, &zero, sizeof zero) == 0; }},
        {"separate", [&] { return hostColorSeparate(&source, planes, 0); },
         [&] {
             for (const HostBitmap &r : records) {
                 if (std::memcmp(&r, &zero, sizeof zero) != 0) return false;
             }
             return true;
         }},
    };
    for (const Case &c : cases) {
        // The non-zero pattern proves that the call itself cleared the record; one left untouched
        // would fail the comparison.
        std::memset(&target, 0xA5, sizeof target);
        for (HostBitmap &r : records) std::memset(&r, 0xA5, sizeof r);
        hostFaultArm(HOST_FAULT_BITMAP, 1, HOST_FAULT_FAIL);
        EXPECT_NE(c.call(), HOST_OK) << c.what;
        hostFaultDisarm();
        EXPECT_TRUE(c.cleared()) << c.what;
    }
    hostBitmapFree(&source);
}

// The sweep helper walks every counted operation of a host-side routine that
// allocates, fills and copies; each faulted run must release what it made.
TEST(HostLedger, SweepDrivesEveryOperation) {
    auto routine = []() -> int32_t {
        HostBitmap a, b;
        int32_t status = hostBitmapInit(&a, 8, 8, 24);
        // The first failure skips the remaining steps but still reaches the final free of a, which
        // relies on a failed init leaving the record cleared.
        if (status == HOST_OK) status = hostBitmapAllocate(&a, 1);
        if (status == HOST_OK) status = hostBitmapFill(&a, 0x102030);
        if (status == HOST_OK) status = hostBitmapCopy(&b, &a);
        // b is released only inside this branch, since a failed copy leaves it cleared with
        // nothing to free.
        if (status == HOST_OK) {
            HostBitmap planeRecords[3];
            HostBitmap *planes[3] = {&planeRecords[0], &planeRecords[1], &planeRecords[2]};
            status = hostColorSeparate(&b, planes, 0);
            // The planes are freed here only on success; when separate fails part way, it must
            // itself release the planes it had already made.
            if (status == HOST_OK) {
                for (HostBitmap &p : planeRecords) hostBitmapFree(&p);
            }
            hostBitmapFree(&b);
        }
        hostBitmapFree(&a);
        return status;
    };
    // Both modes must give an error status, as no step in the routine returns a transfer length
    // that could be halved.
    for (int32_t mode : {HOST_FAULT_FAIL, HOST_FAULT_SHORT}) {
        uint64_t runs = psdtest::sweepHostFaults(HOST_FAULT_ALL, mode, routine, [](int32_t status, uint64_t k) {
            // k is the position of the faulted operation; 0 marks the run without a fault, which
            // must succeed.
            if (k == 0) {
                EXPECT_EQ(status, HOST_OK);
            } else {
                EXPECT_NE(status, HOST_OK) << "k=" << k;
            }
        });
        // init, allocate, fill, copy, separate and its 3 inits and 3 allocations
        EXPECT_EQ(runs, 11u);
    }
}

}  // namespace
