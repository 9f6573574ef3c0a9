// Host memory: blocks, the ledger's count of them, and the limits.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "host/host_kernel.h"
#include "host/host_ledger.h"
#include "support/host_checks.h"

namespace {

using psdtest::LedgerGuard;

// Restores the host's limits after a test that changes them.
class LimitsGuard {
public:
    LimitsGuard() { hostLimitsGet(&saved_); }
    ~LimitsGuard() { hostLimitsSet(&saved_); }
private:
    HostLimits saved_{};
};

TEST(HostMemory, BlocksAreCountedWithTheirBytes) {
    LedgerGuard guard;
    HostLedger before{}, during{};
    hostLedgerRead(&before);
    void *a = hostMemAlloc(100);
    void *b = hostMemAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    std::memset(a, 0x5A, 100);
    hostLedgerRead(&during);
    EXPECT_EQ(during.liveBlocks, before.liveBlocks + 2);
    EXPECT_EQ(during.liveBytes, before.liveBytes + 100);
    hostMemFree(a);
    hostMemFree(b);
    hostMemFree(nullptr);
}

TEST(HostMemory, DefaultLimits) {
    HostLimits limits{};
    hostLimitsGet(&limits);
    EXPECT_EQ(limits.maxAllocation, uint64_t{1} << 30);
    EXPECT_EQ(limits.maxLiveBytes, uint64_t{2} << 30);
}

TEST(HostMemory, LimitsRefuseLikeAnExhaustedHeap) {
    LedgerGuard guard;
    LimitsGuard restore;
    HostLimits limits{1000, 1500};
    hostLimitsSet(&limits);
    HostLedger base{};
    hostLedgerRead(&base);
    // The live cap counts what is already live; set it relative to that.
    limits.maxLiveBytes = base.liveBytes + 1500;
    hostLimitsSet(&limits);

    EXPECT_EQ(hostMemAlloc(1001), nullptr) << "one block above its cap";
    void *a = hostMemAlloc(1000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(hostMemAlloc(501), nullptr) << "live bytes above their cap";
    void *b = hostMemAlloc(500);
    EXPECT_NE(b, nullptr);
    hostMemFree(b);

    HostBitmap bitmap;
    ASSERT_EQ(hostBitmapInit(&bitmap, 100, 10, 8), HOST_OK);  // 1000 bytes of storage
    EXPECT_NE(hostBitmapAllocate(&bitmap, 1), HOST_OK) << "bitmap storage shares the live cap";
    EXPECT_EQ(bitmap.flags & HOST_BITMAP_ALLOCATED, 0u);
    hostMemFree(a);
    EXPECT_EQ(hostBitmapAllocate(&bitmap, 1), HOST_OK);
    hostBitmapFree(&bitmap);

    HostLimits none{0, 0};
    hostLimitsSet(&none);
    void *big = hostMemAlloc(uint32_t{1} << 24);
    EXPECT_NE(big, nullptr) << "0 means no cap";
    hostMemFree(big);
}

TEST(HostMemory, HugeBitmapIsRefusedNotAttempted) {
    LedgerGuard guard;
    HostBitmap bitmap;
    ASSERT_EQ(hostBitmapInit(&bitmap, 40000, 40000, 32), HOST_OK);  // 6.4 GB
    EXPECT_NE(hostBitmapAllocate(&bitmap, 1), HOST_OK);
    EXPECT_EQ(bitmap.pixels, nullptr);
    hostBitmapFree(&bitmap);
}

// With the caps off a 32-bit host cannot add its header to a size near 4 GiB:
// such a request must fail, not become a block of a few bytes.
TEST(HostMemory, SizesWhoseHeaderDoesNotFitAreRefused) {
    LedgerGuard guard;
    LimitsGuard restore;
    HostLimits none{0, 0};
    hostLimitsSet(&none);
    if (sizeof(size_t) > sizeof(uint32_t)) GTEST_SKIP() << "a 64-bit size cannot wrap";
    HostLedger before{}, after{};
    hostLedgerRead(&before);
    for (uint32_t size : {UINT32_MAX, UINT32_MAX - 15, UINT32_MAX - 1}) {
        void *block = hostMemAlloc(size);
        EXPECT_EQ(block, nullptr) << size;
        hostMemFree(block);
    }
    hostLedgerRead(&after);
    EXPECT_EQ(after.liveBytes, before.liveBytes) << "a refusal reserves nothing";
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
}

// Storage whose rows lie beyond PTRDIFF_MAX could not be reached by a pointer
// offset; with the caps off it is refused like an exhausted heap, before
// anything is reserved. Only a 32-bit build has such sizes in reach.
TEST(HostMemory, BitmapStorageBeyondPtrdiffMaxIsRefused) {
    if (sizeof(ptrdiff_t) > sizeof(int32_t)) GTEST_SKIP() << "a bitmap's 32-bit sizes cannot pass PTRDIFF_MAX";
    LedgerGuard guard;
    LimitsGuard restore;
    HostLimits none{0, 0};
    hostLimitsSet(&none);
    struct Size {
        int32_t width, height, bitsPerPixel;
    } sizes[] = {
        {46341, 46341, 8},     // the plane of a 46341 x 46341 layer: just over 2 GiB
        {65536, 32768, 8},     // exactly 2 GiB
        {32768, 21846, 24},    // 2 GiB and a little, at 24 bits
        {112, 19173961, 8},    // PTRDIFF_MAX - 15: one byte more than a header leaves room for
    };
    for (const Size &s : sizes) {
        const uint64_t bytes = uint64_t{static_cast<uint32_t>((int64_t{s.width} * s.bitsPerPixel + 31) / 32 * 4)} *
                               static_cast<uint32_t>(s.height);
        ASSERT_GT(bytes, static_cast<uint64_t>(PTRDIFF_MAX) - 16) << "a size that would really be allocated";
        HostLedger before{}, after{};
        hostLedgerRead(&before);
        HostBitmap bitmap{};
        ASSERT_EQ(hostBitmapInit(&bitmap, s.width, s.height, s.bitsPerPixel), HOST_OK);
        EXPECT_NE(hostBitmapAllocate(&bitmap, 1), HOST_OK) << s.width << " x " << s.height;
        EXPECT_EQ(bitmap.flags & HOST_BITMAP_ALLOCATED, 0u);
        hostBitmapFree(&bitmap);
        hostLedgerRead(&after);
        EXPECT_EQ(after.liveBytes, before.liveBytes) << "a refusal reserves nothing";
        EXPECT_EQ(after.liveBitmaps, before.liveBitmaps);
    }
}

}  // namespace
