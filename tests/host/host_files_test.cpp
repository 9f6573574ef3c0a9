// Host files: open flags, reads and writes across the window buffers, seeks,
// bad handles, and reads and writes checked against a model of the file.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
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

// Bytes that differ at any two offsets a window could mix up: no period at
// powers of two.
Bytes pattern(size_t size, uint8_t seed = 0) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // The unsigned products wrap by design, and the seed shifts the index so that different
        // seeds give different data. The byte is taken from bits 19 to 26, whose sequence repeats
        // only after 2^27 offsets; the lowest 8 bits would repeat every 256.
        uint32_t x = (static_cast<uint32_t>(i) + 0x9E3779B9u * seed) * 2654435761u;
        bytes[i] = static_cast<uint8_t>((x ^ (x >> 13)) >> 19);
    }
    return bytes;
}

// The host's windows are 128 KiB; the tests probe around this and its half.
constexpr int32_t kWindow = 128 * 1024;

TEST(HostFiles, OpenFlagsAndBadNames) {
    LedgerGuard guard;
    TempFile existing(Bytes{1, 2, 3});
    TempFile missing;
    // The names point into the two TempFile objects, which have to outlive the table. Apart from
    // the missing file, the refused cases fail on the name or the flags: an unknown bit is not
    // ignored, and truncation is not accepted without write access.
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
        // Zero is a valid handle, so success is tested with >= 0.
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
    // The number freed by closing the first file is given out again while the second file is still
    // open, so new files fill gaps before the numbers grow.
    int32_t c = hostFileOpen(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    EXPECT_EQ(c, a);
    EXPECT_EQ(hostFileClose(b), HOST_OK);
    EXPECT_EQ(hostFileClose(c), HOST_OK);
}

TEST(HostFiles, BadHandlesAndArguments) {
    LedgerGuard guard;
    uint8_t byte = 0;
    // The test has opened nothing yet, so 0 and 7 are unused slots, and the other values lie
    // outside the range of handles.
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
    // Many C libraries use 2 for the end of the file; the host has no such origin and refuses it.
    EXPECT_EQ(hostFileSeek(read.get(), 0, 2), -1) << "unknown origin";
    EXPECT_EQ(read.close(), HOST_OK);
    // Whatever get() returns after close(), the host must not accept it as an open file.
    EXPECT_LT(hostFileClose(read.get()), 0) << "closed twice";
}

TEST(HostFiles, SeekLimits) {
    LedgerGuard guard;
    TempFile file(pattern(100));
    host::FileHandle f = host::FileHandle::open(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_TRUE(f.valid());
    // The cases run in order and depend on the position left by the one before. From 15, a step of
    // -16 would land below zero and is refused. From INT32_MAX, a step of 1 would overflow and is
    // refused too, and the final step of 0 shows that the refusal did not move the position.
    struct Case {
        int32_t offset, origin, expected;
    } cases[] = {
        {10, HOST_SEEK_SET, 10}, {5, HOST_SEEK_CUR, 15},   {0, HOST_SEEK_CUR, 15},
        {-16, HOST_SEEK_CUR, -1}, {-1, HOST_SEEK_SET, -1}, {1000, HOST_SEEK_SET, 1000},
        {INT32_MAX, HOST_SEEK_SET, INT32_MAX}, {1, HOST_SEEK_CUR, -1}, {0, HOST_SEEK_CUR, INT32_MAX},
    };
    for (const Case &c : cases) EXPECT_EQ(hostFileSeek(f.get(), c.offset, c.origin), c.expected) << c.offset;
    uint8_t buffer[4];
    // The position is still INT32_MAX, far past the 100 bytes: reading there gives 0 bytes, not an
    // error.
    EXPECT_EQ(hostFileRead(f.get(), buffer, 4), 0) << "past the end";
    EXPECT_EQ(hostFileSeek(f.get(), 98, HOST_SEEK_SET), 98);
    EXPECT_EQ(hostFileRead(f.get(), buffer, 4), 2) << "at the end";
}

// A file larger than 2 GiB (sparse here) opens in every build, 32-bit ones
// too, and its first 2 GiB read as in any other file.
TEST(HostFiles, FilesAbove2GiBOpen) {
    LedgerGuard guard;
    TempFile file(pattern(100));
    std::error_code error;
    // The pattern stays in the first 100 bytes and the rest becomes a hole that reads as zeros. A
    // file system that cannot hold such a file skips the test instead of failing it.
    std::filesystem::resize_file(file.path(), (uintmax_t{1} << 31) + 4096, error);
    if (error) GTEST_SKIP() << "no sparse file here: " << error.message();
    host::FileHandle f = host::FileHandle::open(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_TRUE(f.valid());
    uint8_t buffer[4];
    EXPECT_EQ(hostFileRead(f.get(), buffer, 4), 4);
    EXPECT_EQ(buffer[3], pattern(100)[3]);
    // The four bytes read here are 2147483644 to 2147483647, so the read ends exactly at 2 GiB,
    // one past the largest position that an int32_t can express.
    EXPECT_EQ(hostFileSeek(f.get(), INT32_MAX - 3, HOST_SEEK_SET), INT32_MAX - 3);
    EXPECT_EQ(hostFileRead(f.get(), buffer, 4), 4);
    EXPECT_EQ(buffer[0], 0);
}

// Reads of many sizes at positions around the window edges match the bytes.
TEST(HostFiles, ReadsAcrossTheWindow) {
    LedgerGuard guard;
    // The extra 123 bytes leave the last stretch shorter than a window, so reads near the end are
    // cut by the file and not by a window edge.
    const size_t size = 3 * kWindow + 123;
    Bytes contents = pattern(size);
    TempFile file(contents);
    host::FileHandle f = host::FileHandle::open(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_TRUE(f.valid());
    // Positions lie on, just before and just after the edges. The list ends with 7, so the last
    // round goes back to the start after reads at the very end.
    const int32_t positions[] = {0, 1, 65535, 65536, 65537, kWindow - 1, kWindow, kWindow + 1, 2 * kWindow - 2,
                                 196000, static_cast<int32_t>(size) - 3, 7};
    const int32_t counts[] = {1, 2, 3, 4, 100, 65535, 65536, kWindow - 1, kWindow, kWindow + 1, 300000};
    for (int32_t position : positions) {
        for (int32_t count : counts) {
            ASSERT_EQ(hostFileSeek(f.get(), position, HOST_SEEK_SET), position);
            std::vector<uint8_t> got(static_cast<size_t>(count));
            // Reads are cut at the end of the file: 3 bytes before it, a request for 100 gives 3.
            int32_t expected = std::min<int32_t>(count, static_cast<int32_t>(size) - position);
            ASSERT_EQ(hostFileRead(f.get(), got.data(), count), expected) << position << "+" << count;
            EXPECT_EQ(0, std::memcmp(got.data(), contents.data() + position, static_cast<size_t>(expected)))
                << position << "+" << count;
            // The position moves by the bytes delivered, not by the bytes asked for.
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
        // The pieces add up to 136057 bytes. With the 430 bytes before them the file becomes
        // longer than one window, and the 65536 and 70000 byte pieces are large enough to cross
        // the half-window marks.
        for (int32_t piece : {1, 17, 65536, 3, 70000, 500}) {
            ASSERT_EQ(hostFileWrite(f.get(), body.data() + at, piece), piece);
            at += static_cast<size_t>(piece);
        }
        int32_t end = hostFileSeek(f.get(), 0, HOST_SEEK_CUR);
        // 430 is the header of 30 bytes plus the table of 400; body offsets below are counted from
        // there.
        ASSERT_EQ(end, static_cast<int32_t>(430 + at));
        // Reads after writes see the data, in the window and outside it.
        uint8_t probe[8];
        // Offset 18 in the body is where the third piece starts, after the pieces of 1 and 17
        // bytes.
        ASSERT_EQ(hostFileSeek(f.get(), 430 + 18, HOST_SEEK_SET), 448);
        ASSERT_EQ(hostFileRead(f.get(), probe, 8), 8);
        EXPECT_EQ(0, std::memcmp(probe, body.data() + 18, 8));
        ASSERT_EQ(hostFileSeek(f.get(), end - 8, HOST_SEEK_SET), end - 8);
        ASSERT_EQ(hostFileRead(f.get(), probe, 8), 8);
        EXPECT_EQ(0, std::memcmp(probe, body.data() + at - 8, 8));
        // Patch the table, then go on writing at the end.
        Bytes patch = pattern(400, 9);
        // The patch has exactly the length of the table, so it ends at 430 and leaves the first
        // body byte alone.
        ASSERT_EQ(hostFileSeek(f.get(), 30, HOST_SEEK_SET), 30);
        ASSERT_EQ(hostFileWrite(f.get(), patch.data(), 400), 400);
        // Uses the end noted before the patch. Without this seek the tail would overwrite the
        // start of the body.
        ASSERT_EQ(hostFileSeek(f.get(), end, HOST_SEEK_SET), end);
        Bytes tail = pattern(10, 5);
        ASSERT_EQ(hostFileWrite(f.get(), tail.data(), 10), 10);
        // Closing comes before the comparison, because written bytes may still be held in a window
        // until then.
        ASSERT_EQ(f.close(), HOST_OK);
        expected = header;
        // The patch stands where the zeros were written; no trace of the first table may be left.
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
    // The file is empty, and a seek beyond its end is allowed. The file grows only with the write,
    // to 100001 bytes.
    ASSERT_EQ(hostFileSeek(f.get(), 100000, HOST_SEEK_SET), 100000);
    ASSERT_EQ(hostFileWrite(f.get(), &a, 1), 1);
    // Filled with ones, so that the zeros found afterwards must have been delivered by the read.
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
    // Opening for writing drops the 5000 old bytes at once, before anything is written. The read
    // gives 0 rather than an error, so this mode also permits reading.
    EXPECT_EQ(hostFileRead(f.get(), &byte, 1), 0) << "truncated";
    uint8_t data[3] = {4, 5, 6};
    ASSERT_EQ(hostFileWrite(f.get(), data, 3), 3);
    ASSERT_EQ(f.close(), HOST_OK);
    EXPECT_EQ(file.read(), (Bytes{4, 5, 6}));
}

// The composite decoder's pattern: per row, a short read in each of several
// distant streams in turn. More streams than windows must still read right.
TEST(HostFiles, InterleavedStreams) {
    LedgerGuard guard;
    const size_t size = 6 * 1024 * 1024 + 77;
    Bytes contents = pattern(size, 4);
    TempFile file(contents);
    struct Case {
        int streams;
        int32_t piece;  // bytes read per stream and row
    } cases[] = {{1, 8000}, {4, 2}, {4, 5000}, {8, 3000}, {12, 700}, {3, 65537}};
    for (const Case &c : cases) {
        // Opened anew for each case, so no case profits from windows loaded by an earlier one.
        host::FileHandle f = host::FileHandle::open(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
        ASSERT_TRUE(f.valid());
        // Each stream gets an equal share of the file less 13 bytes, which leaves room for the
        // extra offset added to the starts below.
        const int32_t spacing = static_cast<int32_t>(size / static_cast<size_t>(c.streams)) - 13;
        std::vector<int32_t> next(static_cast<size_t>(c.streams));
        // The added s gives the streams different alignments, so their reads do not all meet the
        // window edges at the same point.
        for (int s = 0; s < c.streams; ++s) next[static_cast<size_t>(s)] = s * spacing + s;
        std::vector<uint8_t> got(static_cast<size_t>(c.piece));
        // At most 60 rows, and never so many that a stream leaves its share. With 3 streams of
        // 65537 bytes the share is 2097164 bytes, which allows 31 rows, so each read can expect
        // its full count.
        const int rows = std::min(60, spacing / c.piece);
        for (int row = 0; row < rows; ++row) {
            for (int s = 0; s < c.streams; ++s) {
                // A reference, so that the addition at the end of the pass moves this stream on
                // for the next row.
                int32_t &at = next[static_cast<size_t>(s)];
                ASSERT_EQ(hostFileSeek(f.get(), at, HOST_SEEK_SET), at);
                ASSERT_EQ(hostFileRead(f.get(), got.data(), c.piece), c.piece) << c.streams << " streams, row " << row;
                ASSERT_EQ(0, std::memcmp(got.data(), contents.data() + at, got.size()))
                    << c.streams << " streams of " << c.piece << ", row " << row << ", stream " << s;
                at += c.piece;
            }
        }
        EXPECT_EQ(f.close(), HOST_OK);
    }
}

// Reads that start in a window the file already holds and go on past it,
// into another held window or into the file, small and large.
TEST(HostFiles, ReadsSpanningHeldWindows) {
    LedgerGuard guard;
    const size_t size = 3 * 1024 * 1024;
    Bytes contents = pattern(size, 6);
    TempFile file(contents);
    host::FileHandle f = host::FileHandle::open(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_TRUE(f.valid());
    uint8_t byte;
    // Windows at these places: adjacent, overlapping, far apart.
    for (int32_t at : {1000000, 1000000 + kWindow, 1000000 + kWindow + kWindow / 2, 500, 200, 2500000}) {
        ASSERT_EQ(hostFileSeek(f.get(), at, HOST_SEEK_SET), at);
        // One byte is enough to make the host load a window at this position; the byte itself is
        // not checked.
        ASSERT_EQ(hostFileRead(f.get(), &byte, 1), 1);
    }
    // The cases rely on a window starting at the read that loaded it. The first begins 3 bytes
    // before the end of one window and goes on into its neighbour; the second begins 5 bytes
    // before a held window and runs over several. The read of 2 bytes takes the last byte of a
    // window and the first one after it. The largest covers the whole file, and one near the end
    // is cut to 10 bytes.
    struct Case {
        int32_t at, count;
    } cases[] = {
        {1000000 + kWindow - 3, 10},       {1000000 - 5, 3 * kWindow},   {1000000 + 7, 2 * kWindow + 5000},
        {100, 1000},                       {300, kWindow},               {900000, 1500000},
        {2500000 + kWindow - 1, 2},        {0, static_cast<int32_t>(size)}, {static_cast<int32_t>(size) - 10, kWindow},
        {1000000 + 2 * kWindow, kWindow / 2},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(hostFileSeek(f.get(), c.at, HOST_SEEK_SET), c.at);
        int32_t expected = std::min<int32_t>(c.count, static_cast<int32_t>(size) - c.at);
        std::vector<uint8_t> got(static_cast<size_t>(c.count));
        ASSERT_EQ(hostFileRead(f.get(), got.data(), c.count), expected) << c.at << "+" << c.count;
        EXPECT_EQ(0, std::memcmp(got.data(), contents.data() + c.at, static_cast<size_t>(expected)))
            << c.at << "+" << c.count;
        // However the bytes were put together from windows and file, the position must move once,
        // by the total.
        EXPECT_EQ(hostFileSeek(f.get(), 0, HOST_SEEK_CUR), c.at + expected);
    }
}

// Operations on a read-write file and on a byte vector modelling it: every
// read must return the model's bytes, and the closed file must equal it.
struct Step {
    enum Kind { seek, write, read } kind;
    int32_t value;  // seek: position; write, read: count
};

// Applies a step to the real file and to a vector, and compares the results. The handle must be
// freshly opened, because the model starts at position 0, and nothing else may move it in the
// meantime. The model does not close it.
class FileModel {
public:
    FileModel(int32_t handle, Bytes contents) : handle_(handle), bytes_(std::move(contents)) {}

    // On a failure the ASSERTs return from here before the model is updated, which leaves it out
    // of step with the file. The caller has to stop then.
    void apply(const Step &step, const std::string &what) {
        switch (step.kind) {
        case Step::seek:
            ASSERT_EQ(hostFileSeek(handle_, step.value, HOST_SEEK_SET), step.value) << what;
            position_ = static_cast<size_t>(step.value);
            break;
        case Step::write: {
            // Each write gets data from the next seed, so stale bytes of an earlier write at the
            // same place show up as a mismatch. The seed wraps, so a pattern comes back only after
            // 256 writes.
            Bytes data = pattern(static_cast<size_t>(step.value), ++seed_);
            ASSERT_EQ(hostFileWrite(handle_, data.data(), step.value), step.value) << what;
            // A write past the end fills the gap with zeros, as the host must. With 5000 bytes and
            // one byte written at 300000, the model grows to 300001 bytes and bytes 5000 to 299999
            // are zero.
            if (bytes_.size() < position_ + data.size()) bytes_.resize(position_ + data.size(), 0);
            std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
            position_ += data.size();
            break;
        }
        case Step::read: {
            // The inner min keeps the unsigned subtraction from wrapping when the position is past
            // the end: at 300000 in a file of 5000 bytes it gives 5000 - 5000 = 0.
            size_t expected = std::min(static_cast<size_t>(step.value), bytes_.size() - std::min(position_, bytes_.size()));
            // One byte more than requested, as a guard against writing too far. It also keeps the
            // buffer non-empty for reads of 0 bytes.
            std::vector<uint8_t> got(static_cast<size_t>(step.value) + 1, 0xEE);
            ASSERT_EQ(hostFileRead(handle_, got.data(), step.value), static_cast<int32_t>(expected)) << what;
            ASSERT_EQ(0, std::memcmp(got.data(), bytes_.data() + position_, expected)) << what;
            EXPECT_EQ(got[static_cast<size_t>(step.value)], 0xEE) << what << ": wrote past the buffer";
            position_ += expected;
            break;
        }
        }
    }

    const Bytes &bytes() const { return bytes_; }

private:
    int32_t handle_;
    Bytes bytes_;
    // Follows the host's own file position. It may lie beyond the end of bytes_ after a seek.
    size_t position_ = 0;
    uint8_t seed_ = 0;
};

// Opens the file read-write (keeping its bytes), runs the steps against the
// model, reads the whole file back through the handle, closes, compares.
void checkAgainstModel(const Bytes &initial, const std::vector<Step> &steps, const std::string &name) {
    TempFile file(initial, ".bin");
    // Neither creates nor truncates, so the host starts with the same bytes as the model.
    host::FileHandle f = host::FileHandle::open(file.path().c_str(), HOST_OPEN_BINARY | HOST_OPEN_READ_WRITE,
                                                HOST_PERMIT_WRITE);
    ASSERT_TRUE(f.valid()) << name;
    FileModel model(f.get(), initial);
    for (size_t i = 0; i < steps.size(); ++i) {
        model.apply(steps[i], name + ", step " + std::to_string(i));
        // An ASSERT inside apply ends just that call, so the loop has to stop by itself. gtest
        // reports any fatal failure of the current test here, so after one failed case the later
        // cases in the same test stop after their first step.
        if (::testing::Test::HasFatalFailure()) return;
    }
    model.apply({Step::seek, 0}, name + ", final seek");
    // Asks for 10 bytes more than the model holds, so a file that has grown too long is noticed as
    // well as one that is too short.
    model.apply({Step::read, static_cast<int32_t>(model.bytes().size()) + 10}, name + ", final read");
    // The read above could be answered from windows; the comparison after closing checks what
    // really reached the file.
    ASSERT_EQ(f.close(), HOST_OK) << name;
    EXPECT_TRUE(file.read() == model.bytes()) << name << ": the closed file differs from the model";
}

// The rows start at 26 + 24000 = 24026, which is the base of the later seek into them.
std::vector<Step> saverSteps() {
    // A header, a count table written as zeros, rows, then the table patched
    // in two-byte pieces, with reads of both in between, and on to the end.
    std::vector<Step> steps{{Step::write, 26}, {Step::write, 24000}};
    // Row lengths run from 2900 to 3019, so the rows meet the window edges at changing offsets.
    for (int row = 0; row < 120; ++row) steps.push_back({Step::write, 2900 + row});
    // A read of 0 bytes at the end of the file must return 0 and leave the position there.
    steps.push_back({Step::read, 0});
    steps.push_back({Step::seek, 26 + 4000});
    steps.push_back({Step::read, 100});
    steps.push_back({Step::seek, 26});
    // Together 1200 bytes, from 26 to 1226. The rest of the table stays zero.
    for (int row = 0; row < 600; ++row) steps.push_back({Step::write, 2});
    steps.push_back({Step::seek, 24026 + 5000});
    steps.push_back({Step::read, 300000});
    steps.push_back({Step::seek, 26});
    // Takes in the patched 1200 bytes and 800 of the untouched zeros. The write that follows
    // starts where this read ended, at 2026, with no seek between them.
    steps.push_back({Step::read, 2000});
    steps.push_back({Step::write, 3});
    return steps;
}

TEST(HostFiles, ReadWritePatternsMatchAModel) {
    LedgerGuard guard;
    const int32_t mib = 1024 * 1024;
    // Each case aims at a way in which windows and file could disagree. A write of 9 bytes starts
    // 2 bytes before the end of a loaded window and so spills over it. The write of 400000 bytes
    // covers two loaded windows and 20 bytes written just before; the older bytes must not come
    // back, neither in a read nor at closing. Windows loaded at 1000 and at 500 overlap, so a
    // write at 2000 has to be seen through both.
    struct Case {
        const char *name;
        // Size of the file before the first step. Writes beyond it have to extend the file, and
        // the gap must read as zeros.
        size_t initialSize;
        // A position carries over from step to step. After a read of 100 at 990 in a file of 1000
        // bytes, for instance, the position is 1000, so the write of 50 extends the file to 1050.
        std::vector<Step> steps;
    } cases[] = {
        {"saver", 0, saverSteps()},
        {"writes into windows reads loaded", mib,
         {{Step::seek, 0}, {Step::read, 10}, {Step::seek, 300000}, {Step::read, 10}, {Step::seek, 700000},
          {Step::read, 10}, {Step::seek, 5}, {Step::write, 100}, {Step::seek, 300050}, {Step::write, 70000},
          {Step::seek, 700000 + kWindow - 2}, {Step::write, 9}, {Step::seek, 0}, {Step::read, 200},
          {Step::seek, 300000}, {Step::read, 80000}, {Step::seek, 700000 + kWindow - 20}, {Step::read, 40}}},
        {"large write over held windows", mib,
         {{Step::seek, 100000}, {Step::read, 4}, {Step::seek, 200000}, {Step::read, 4}, {Step::seek, 90000},
          {Step::write, 20}, {Step::seek, 50000}, {Step::write, 400000}, {Step::seek, 99990}, {Step::read, 30},
          {Step::seek, 199990}, {Step::read, 30}, {Step::seek, 89990}, {Step::read, 40}}},
        {"large write then small writes inside it", mib,
         {{Step::seek, 10}, {Step::write, 3 * kWindow}, {Step::seek, 20}, {Step::write, 5}, {Step::seek, 15},
          {Step::read, 20}, {Step::seek, 2 * kWindow}, {Step::write, 7}, {Step::seek, 0}, {Step::read, 4 * kWindow}}},
        {"overlapping windows", mib,
         {{Step::seek, 1000}, {Step::read, 1}, {Step::seek, 500}, {Step::read, 1}, {Step::seek, 2000}, {Step::write, 64},
          {Step::seek, 1000}, {Step::read, 2000}, {Step::seek, 500}, {Step::read, 3000}, {Step::seek, 1000 + kWindow - 4},
          {Step::write, 8}, {Step::seek, 500 + kWindow - 8}, {Step::read, 1000}}},
        {"writes past the end leave zeros", 5000,
         {{Step::seek, 300000}, {Step::write, 1}, {Step::seek, 50}, {Step::read, 8}, {Step::seek, 4990},
          {Step::read, 100}, {Step::seek, 600000}, {Step::write, 3}, {Step::seek, 299990}, {Step::read, 20},
          {Step::seek, 0}, {Step::read, mib}}},
        {"read at the end then extend", 1000,
         {{Step::seek, 990}, {Step::read, 100}, {Step::write, 50}, {Step::seek, 980}, {Step::read, 100},
          {Step::write, 200000}, {Step::seek, 1000}, {Step::read, 300000}}},
        {"more streams than windows, each written", 2 * mib,
         [] {
             std::vector<Step> steps;
             for (int row = 0; row < 30; ++row) {
                 // Eleven streams 180000 bytes apart, further than a window is long, take turns.
                 // Windows have to be given up and loaded again, and a changed one must reach the
                 // file before its place is reused.
                 for (int s = 0; s < 11; ++s) {
                     steps.push_back({Step::seek, s * 180000 + row * 300});
                     steps.push_back({Step::read, 200});
                     // Writes in a third of the turns, directly behind the 200 bytes just read. A
                     // stream moves on by 300 bytes a row, so the write fills the rest of its step
                     // and does not touch what the next row reads.
                     if ((row + s) % 3 == 0) steps.push_back({Step::write, 100});
                 }
             }
             return steps;
         }()},
    };
    for (const Case &c : cases) checkAgainstModel(pattern(c.initialSize, 77), c.steps, c.name);
}

// Random operations, with a fixed seed: positions near the start, near the
// end and anywhere, pieces small, middling and larger than a window.
TEST(HostFiles, RandomReadWriteMatchesAModel) {
    LedgerGuard guard;
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        // A plain remainder instead of a standard distribution: the engine's output is fixed by
        // the standard, while the results of distributions may differ between libraries.
        auto below = [&random](uint32_t n) { return static_cast<int32_t>(random() % n); };
        const int32_t initial = 600000;
        // Follows the length that the model will have, so that positions near the end stay near it
        // as the file grows.
        int32_t size = initial;
        std::vector<Step> steps;
        for (int i = 0; i < 2000; ++i) {
            int32_t where = below(10);
            // Three in ten positions fall in the first 30000 bytes, three in ten in the last
            // 200000, and the rest anywhere up to just under 5000 bytes past the end, which also
            // brings in gaps and reads that return nothing.
            int32_t at = where < 3 ? below(30000) : where < 6 ? std::max(0, size - below(200000)) : below(size + 5000);
            steps.push_back({Step::seek, at});
            int32_t sizeClass = below(20);
            // Fourteen in twenty pieces have 1 to 64 bytes and five have up to 40000. The last one
            // in twenty runs from 130972 to 380971 bytes, a range that starts 100 bytes below the
            // window size and so covers both sides of it.
            int32_t count = sizeClass < 14 ? 1 + below(64) : sizeClass < 19 ? 1 + below(40000) : kWindow - 100 + below(250000);
            if (below(2) == 0) {
                steps.push_back({Step::write, count});
                // A write past the end extends the file to at + count, gap included. Reads never
                // change the length.
                size = std::max(size, at + count);
            } else {
                steps.push_back({Step::read, count});
            }
        }
        checkAgainstModel(pattern(static_cast<size_t>(initial), 9), steps, "seed " + std::to_string(seed));
    }
}

// Fault injection counts a transfer once however many windows it touches; a
// failed read moves nothing, a short one delivers the first half exactly.
TEST(HostFiles, FaultsCountEachTransferOnce) {
    LedgerGuard guard;
    const size_t size = 2 * 1024 * 1024;
    Bytes contents = pattern(size, 3);
    TempFile file(contents);
    host::FileHandle f = host::FileHandle::open(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_TRUE(f.valid());
    uint8_t byte;
    // Loads windows at 0, at 400000 and directly behind the latter, at 531072; the cases below are
    // placed against these three.
    for (int32_t at : {0, 400000, 400000 + kWindow}) {
        ASSERT_EQ(hostFileSeek(f.get(), at, HOST_SEEK_SET), at);
        ASSERT_EQ(hostFileRead(f.get(), &byte, 1), 1);
    }
    // The second case takes its last 50 bytes from one window and 50 from the next. The third
    // starts 1000 bytes into a held window and asks for more than a window holds. The last count
    // is odd, 393217, so its two halves differ in length.
    struct Case {
        const char *what;
        int32_t at, count;
    } cases[] = {
        {"inside a window", 10, 100},
        {"across two held windows", 400000 + kWindow - 50, 100},
        {"held window then the file", 400000 + kWindow + 1000, 2 * kWindow},
        {"large, straight from the file", 1000000, 3 * kWindow + 1},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> got(static_cast<size_t>(c.count));
        ASSERT_EQ(hostFileSeek(f.get(), c.at, HOST_SEEK_SET), c.at);
        // Armed with 0 the fault never fires and transfers are merely counted; armed with 1, as
        // below, it strikes the first one.
        hostFaultArm(HOST_FAULT_FILE, 0, HOST_FAULT_FAIL);
        EXPECT_EQ(hostFileRead(f.get(), got.data(), c.count), c.count) << c.what;
        EXPECT_EQ(hostFaultCounted(), 1u) << c.what;
        hostFaultDisarm();

        // The counted read moved the position, so each of the following attempts starts with a
        // seek of its own.
        ASSERT_EQ(hostFileSeek(f.get(), c.at, HOST_SEEK_SET), c.at);
        hostFaultArm(HOST_FAULT_FILE, 1, HOST_FAULT_FAIL);
        EXPECT_LT(hostFileRead(f.get(), got.data(), c.count), 0) << c.what;
        EXPECT_EQ(hostFaultFired(), 1) << c.what;
        hostFaultDisarm();
        // The failure must not leave the position part of the way, even where a first window could
        // have delivered its bytes.
        EXPECT_EQ(hostFileSeek(f.get(), 0, HOST_SEEK_CUR), c.at) << c.what << ": a failed read moved";

        // The buffer still holds the right bytes from the first read; without clearing it, a short
        // read that delivered nothing would pass the comparison.
        std::fill(got.begin(), got.end(), 0);
        hostFaultArm(HOST_FAULT_FILE, 1, HOST_FAULT_SHORT);
        // The half is rounded down: 393217 gives 196608 bytes here and leaves 196609 for the read
        // that follows.
        ASSERT_EQ(hostFileRead(f.get(), got.data(), c.count), c.count / 2) << c.what;
        hostFaultDisarm();
        EXPECT_EQ(0, std::memcmp(got.data(), contents.data() + c.at, static_cast<size_t>(c.count / 2))) << c.what;
        EXPECT_EQ(hostFileSeek(f.get(), 0, HOST_SEEK_CUR), c.at + c.count / 2) << c.what;
        // No seek in between: the rest must continue exactly where the short read stopped.
        ASSERT_EQ(hostFileRead(f.get(), got.data(), c.count - c.count / 2), c.count - c.count / 2) << c.what;
        EXPECT_EQ(0, std::memcmp(got.data(), contents.data() + c.at + c.count / 2,
                                 static_cast<size_t>(c.count - c.count / 2)))
            << c.what << ": the rest after a short read";
    }
}

}  // namespace
