// fltSave with every host operation failing in turn, and with the host's
// conversion refusing each row in turn: the right status, the conversion
// ended once, nothing held, and the file left as far as it was written.
#include <filesystem>

#include <gtest/gtest.h>

#include "expected_psd.h"
#include "reference_packer.h"
#include "save_harness.h"
#include "support/host_checks.h"

namespace savetest {
namespace {

using psdtest::LedgerGuard;

struct SweepCase {
    const char *name;
    FakeImage image;
};

std::vector<SweepCase> sweepCases() {
    FakeImage bits = makeImage(19, 4, 1, 21);
    bits.colors = {{0, 0, 0}};
    FakeImage grey = makeImage(23, 3, 8, 22);
    grey.grayPalette = true;
    FakeImage indexed = makeImage(23, 3, 8, 23);
    indexed.colors = {{9, 8, 7}, {6, 5, 4}};
    FakeImage rgb = makeImage(17, 3, 24, 24);
    rgb.orientation = 2;
    return {{"1 bit", bits}, {"8 bit grey", grey}, {"8 bit indexed", indexed}, {"24 bit", rgb}};
}

bool isFaultStatus(int32_t status) {
    return status == FLT_NO_MEMORY || status == FLT_CREATE_FAILED || status == FLT_WRITE_FAILED ||
           status == FLT_SEEK_FAILED;
}

TEST(SaveFaults, EveryHostFailureIsReportedAndReleased) {
    for (const SweepCase &c : sweepCases()) {
        for (int32_t mode : {HOST_FAULT_FAIL, HOST_FAULT_SHORT}) {
            LedgerGuard ledger;
            const std::string context = std::string(c.name) + (mode == HOST_FAULT_FAIL ? ", fail" : ", short");
            SaveOutcome last;
            const uint64_t runs = psdtest::sweepHostFaults(
                HOST_FAULT_ALL, mode, [&] {
                    last = saveImage(c.image);
                    return last.status;
                },
                [&](int32_t status, uint64_t k) {
                    const std::string at = context + ", fault " + std::to_string(k);
                    expectOneConversion(last, at);
                    if (k == 0) {
                        EXPECT_EQ(status, FLT_SUCCESS) << at;
                        ASSERT_TRUE(last.file.has_value()) << at;
                        EXPECT_TRUE(*last.file == expectedFile(c.image)) << at;
                    } else {
                        EXPECT_TRUE(isFaultStatus(status)) << at << ": status " << status;
                    }
                });
            // Allocations, the open, and the writes and seeks of every section and row.
            EXPECT_GT(runs, 2u * c.image.height) << context;
        }
    }
}

// What a save that stopped before row call `failedCall` (1-based) leaves: every
// section up to the compression word, the counts and data of the rows done,
// and a hole of zeros where the remaining counts would go.
Bytes partialFile(const FakeImage &image, size_t failedCall) {
    const Bytes full = expectedFile(image);
    const size_t tableStart = expectedHead(image).size() + 6;
    const int planes = image.bitsPerPixel == 24 ? 3 : 1;
    const size_t rows = static_cast<size_t>(planes) * static_cast<size_t>(image.height);
    const size_t done = failedCall - 1;
    if (done == 0) return Bytes(full.begin(), full.begin() + static_cast<ptrdiff_t>(tableStart));
    size_t dataBytes = 0;
    size_t k = 0;
    for (int p = 0; p < planes; ++p)
        for (const Bytes &row : fileRows(image, p))
            if (k++ < done) dataBytes += referencePack(row).size();
    Bytes partial(full.begin(), full.begin() + static_cast<ptrdiff_t>(tableStart + 2 * done));
    partial.resize(tableStart + 2 * rows, 0);
    const auto data = full.begin() + static_cast<ptrdiff_t>(tableStart + 2 * rows);
    partial.insert(partial.end(), data, data + static_cast<ptrdiff_t>(dataBytes));
    return partial;
}

TEST(SaveFaults, RefusedRowEndsTheSaveWithItsResult) {
    for (const SweepCase &c : sweepCases()) {
        const size_t calls = expectedRowOrder(c.image).size();
        for (size_t n = 1; n <= calls; ++n) {
            LedgerGuard ledger;
            FakeBehaviour behaviour;
            behaviour.failRowCall = n;
            behaviour.failRowResult = std::array<int32_t, 4>{0, -3, 2, -1234}[n % 4];
            const SaveOutcome outcome = saveImage(c.image, behaviour);
            const std::string at = std::string(c.name) + ", row call " + std::to_string(n);
            EXPECT_EQ(outcome.status, behaviour.failRowResult) << at;
            expectOneConversion(outcome, at);
            EXPECT_EQ(outcome.rowsAsked.size(), n) << at;
            ASSERT_TRUE(outcome.file.has_value()) << at;
            EXPECT_TRUE(*outcome.file == partialFile(c.image, n)) << at;
        }
    }
}

TEST(SaveFaults, CreateFailureEndsTheConversion) {
    LedgerGuard ledger;
    const SaveOutcome outcome = saveImage(makeImage(3, 3, 24, 1), {}, [](SaveRequest &r) {
        r.FileName = "/nonexistent-directory-for-save-tests/out.psd";
    });
    EXPECT_EQ(outcome.status, FLT_CREATE_FAILED);
    expectOneConversion(outcome, "create");
    EXPECT_TRUE(outcome.rowsAsked.empty());
}

}  // namespace
}  // namespace savetest
