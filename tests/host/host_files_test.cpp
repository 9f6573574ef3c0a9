// Host files: open flags, reads and writes across the window buffer, seeks,
// bad handles.
#include <cstring>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_kernel.h"
#include "host/host_raii.hpp"
#include "support/host_checks.h"
#include "support/psd_writer.h"

namespace {

using psdtest::Bytes;
using psdtest::LedgerGuard;
using psdtest::TempFile;

Bytes pattern(size_t size, uint8_t seed = 0) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
    return bytes;
}

TEST(HostFiles, OpenFlagsAndBadNames) {
    LedgerGuard guard;
    TempFile existing(Bytes{1, 2, 3});
    TempFile missing;
    struct Case {
        const char *what;
        const char *name;
        int32_t flags;
        bool opens;
    } cases[] = {
        {"read existing", existing.path().c_str(), HOST_OPEN_READ, true},
        {"read missing", missing.path().c_str(), HOST_OPEN_READ, false},
        {"null name", nullptr, HOST_OPEN_READ, false},
        {"empty name", "", HOST_OPEN_READ, false},
        {"directory", "/tmp", HOST_OPEN_READ, false},
        {"unknown flag bit", existing.path().c_str(), HOST_OPEN_READ | 0x4000, false},
        {"truncate read-only", existing.path().c_str(), HOST_OPEN_BINARY | HOST_OPEN_TRUNCATE, false},
    };
    for (const Case &c : cases) {
        int32_t handle = hostFileOpen(c.name, c.flags, HOST_PERMIT_READ);
        EXPECT_EQ(handle >= 0, c.opens) << c.what;
        if (handle >= 0) {
            EXPECT_EQ(hostFileClose(handle), HOST_OK);
        }
    }
}

TEST(HostFiles, HandlesAreSmallAndReused) {
    LedgerGuard guard;
    TempFile file(Bytes{1});
    int32_t a = hostFileOpen(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    int32_t b = hostFileOpen(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_LT(b, 64);
    EXPECT_EQ(hostFileClose(a), HOST_OK);
    int32_t c = hostFileOpen(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    EXPECT_EQ(c, a);
    EXPECT_EQ(hostFileClose(b), HOST_OK);
    EXPECT_EQ(hostFileClose(c), HOST_OK);
}

TEST(HostFiles, BadHandlesAndArguments) {
    LedgerGuard guard;
    uint8_t byte = 0;
    for (int32_t handle : {-1, 0, 7, 1000, INT32_MAX}) {
        EXPECT_LT(hostFileRead(handle, &byte, 1), 0) << handle;
        EXPECT_LT(hostFileWrite(handle, &byte, 1), 0) << handle;
        EXPECT_EQ(hostFileSeek(handle, 0, HOST_SEEK_CUR), -1) << handle;
        EXPECT_LT(hostFileClose(handle), 0) << handle;
    }
    TempFile file(Bytes{1, 2, 3});
    host::FileHandle read = host::FileHandle::open(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_TRUE(read.valid());
    EXPECT_LT(hostFileRead(read.get(), &byte, -1), 0);
    EXPECT_LT(hostFileRead(read.get(), nullptr, 1), 0);
    EXPECT_LT(hostFileWrite(read.get(), &byte, 1), 0) << "read-only file";
    EXPECT_EQ(hostFileSeek(read.get(), 0, 2), -1) << "unknown origin";
    EXPECT_EQ(read.close(), HOST_OK);
    EXPECT_LT(hostFileClose(read.get()), 0) << "closed twice";
}

TEST(HostFiles, SeekLimits) {
    LedgerGuard guard;
    TempFile file(pattern(100));
    host::FileHandle f = host::FileHandle::open(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_TRUE(f.valid());
    struct Case {
        int32_t offset, origin, expected;
    } cases[] = {
        {10, HOST_SEEK_SET, 10}, {5, HOST_SEEK_CUR, 15},   {0, HOST_SEEK_CUR, 15},
        {-16, HOST_SEEK_CUR, -1}, {-1, HOST_SEEK_SET, -1}, {1000, HOST_SEEK_SET, 1000},
        {INT32_MAX, HOST_SEEK_SET, INT32_MAX}, {1, HOST_SEEK_CUR, -1}, {0, HOST_SEEK_CUR, INT32_MAX},
    };
    for (const Case &c : cases) EXPECT_EQ(hostFileSeek(f.get(), c.offset, c.origin), c.expected) << c.offset;
    uint8_t buffer[4];
    EXPECT_EQ(hostFileRead(f.get(), buffer, 4), 0) << "past the end";
    EXPECT_EQ(hostFileSeek(f.get(), 98, HOST_SEEK_SET), 98);
    EXPECT_EQ(hostFileRead(f.get(), buffer, 4), 2) << "at the end";
}

// Reads of many sizes at positions around the window edges match the bytes.
TEST(HostFiles, ReadsAcrossTheWindow) {
    LedgerGuard guard;
    const size_t size = 3 * 65536 + 123;
    Bytes contents = pattern(size);
    TempFile file(contents);
    host::FileHandle f = host::FileHandle::open(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_TRUE(f.valid());
    const int32_t positions[] = {0, 1, 65535, 65536, 65537, 131071, 196000, static_cast<int32_t>(size) - 3, 7};
    const int32_t counts[] = {1, 2, 3, 4, 100, 65535, 65536, 65537, 150000};
    for (int32_t position : positions) {
        for (int32_t count : counts) {
            ASSERT_EQ(hostFileSeek(f.get(), position, HOST_SEEK_SET), position);
            std::vector<uint8_t> got(static_cast<size_t>(count));
            int32_t expected = std::min<int32_t>(count, static_cast<int32_t>(size) - position);
            ASSERT_EQ(hostFileRead(f.get(), got.data(), count), expected) << position << "+" << count;
            EXPECT_EQ(0, std::memcmp(got.data(), contents.data() + position, static_cast<size_t>(expected)))
                << position << "+" << count;
            EXPECT_EQ(hostFileSeek(f.get(), 0, HOST_SEEK_CUR), position + expected);
        }
    }
}

// A writer's pattern: a header, a table written as zeros, data in small and
// large pieces, then a seek back to patch the table and on to the end.
TEST(HostFiles, WritePatchAndReadBack) {
    LedgerGuard guard;
    TempFile file(".bin");
    Bytes expected;
    {
        host::FileHandle f = host::FileHandle::open(file.path().c_str(), HOST_OPEN_WRITE, HOST_PERMIT_WRITE);
        ASSERT_TRUE(f.valid());
        Bytes header = pattern(30, 1);
        ASSERT_EQ(hostFileWrite(f.get(), header.data(), 30), 30);
        Bytes table(400, 0);
        ASSERT_EQ(hostFileWrite(f.get(), table.data(), 400), 400);
        Bytes body = pattern(200000, 3);
        size_t at = 0;
        for (int32_t piece : {1, 17, 65536, 3, 70000, 500}) {
            ASSERT_EQ(hostFileWrite(f.get(), body.data() + at, piece), piece);
            at += static_cast<size_t>(piece);
        }
        int32_t end = hostFileSeek(f.get(), 0, HOST_SEEK_CUR);
        ASSERT_EQ(end, static_cast<int32_t>(430 + at));
        // Reads after writes see the data, in the window and outside it.
        uint8_t probe[8];
        ASSERT_EQ(hostFileSeek(f.get(), 430 + 18, HOST_SEEK_SET), 448);
        ASSERT_EQ(hostFileRead(f.get(), probe, 8), 8);
        EXPECT_EQ(0, std::memcmp(probe, body.data() + 18, 8));
        ASSERT_EQ(hostFileSeek(f.get(), end - 8, HOST_SEEK_SET), end - 8);
        ASSERT_EQ(hostFileRead(f.get(), probe, 8), 8);
        EXPECT_EQ(0, std::memcmp(probe, body.data() + at - 8, 8));
        // Patch the table, then go on writing at the end.
        Bytes patch = pattern(400, 9);
        ASSERT_EQ(hostFileSeek(f.get(), 30, HOST_SEEK_SET), 30);
        ASSERT_EQ(hostFileWrite(f.get(), patch.data(), 400), 400);
        ASSERT_EQ(hostFileSeek(f.get(), end, HOST_SEEK_SET), end);
        Bytes tail = pattern(10, 5);
        ASSERT_EQ(hostFileWrite(f.get(), tail.data(), 10), 10);
        ASSERT_EQ(f.close(), HOST_OK);
        expected = header;
        expected.insert(expected.end(), patch.begin(), patch.end());
        expected.insert(expected.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(at));
        expected.insert(expected.end(), tail.begin(), tail.end());
    }
    EXPECT_EQ(file.read(), expected);
}

TEST(HostFiles, WritePastTheEndLeavesZeros) {
    LedgerGuard guard;
    TempFile file(".bin");
    host::FileHandle f = host::FileHandle::open(file.path().c_str(), HOST_OPEN_WRITE, HOST_PERMIT_WRITE);
    ASSERT_TRUE(f.valid());
    uint8_t a = 0xAA;
    ASSERT_EQ(hostFileSeek(f.get(), 100000, HOST_SEEK_SET), 100000);
    ASSERT_EQ(hostFileWrite(f.get(), &a, 1), 1);
    uint8_t gap[4] = {1, 1, 1, 1};
    ASSERT_EQ(hostFileSeek(f.get(), 50, HOST_SEEK_SET), 50);
    EXPECT_EQ(hostFileRead(f.get(), gap, 4), 4);
    EXPECT_EQ(gap[0] | gap[1] | gap[2] | gap[3], 0);
    ASSERT_EQ(f.close(), HOST_OK);
    Bytes got = file.read();
    ASSERT_EQ(got.size(), 100001u);
    EXPECT_EQ(got.back(), 0xAA);
}

TEST(HostFiles, CreateTruncatesAndReadWrites) {
    LedgerGuard guard;
    TempFile file(pattern(5000));
    host::FileHandle f = host::FileHandle::open(file.path().c_str(), HOST_OPEN_WRITE, HOST_PERMIT_WRITE);
    ASSERT_TRUE(f.valid());
    uint8_t byte;
    EXPECT_EQ(hostFileRead(f.get(), &byte, 1), 0) << "truncated";
    uint8_t data[3] = {4, 5, 6};
    ASSERT_EQ(hostFileWrite(f.get(), data, 3), 3);
    ASSERT_EQ(f.close(), HOST_OK);
    EXPECT_EQ(file.read(), (Bytes{4, 5, 6}));
}

}  // namespace
