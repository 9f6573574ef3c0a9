// Files whose rows no host can hold: a host that still describes them (bytes
// per line clamped to its 32-bit field) with its memory caps off gets a
// refusal or rows inside its description, never a wrapped block or a read
// outside one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "host/host_ledger.h"
#include "load_harness.h"
#include "support/host_checks.h"

namespace {

using namespace loadtest;

psdtest::Bytes fixture(const std::string &name) { return fixtureBytes("hostile/" + name); }

class LimitsOff {
public:
    LimitsOff() {
        hostLimitsGet(&saved_);
        HostLimits none{0, 0};
        hostLimitsSet(&none);
    }
    ~LimitsOff() { hostLimitsSet(&saved_); }
private:
    HostLimits saved_{};
};

// Rows of gigabytes are not copied: their first and last bytes are read, so a
// shorter buffer is a sanitizer report.
struct DeliveredEnds {
    RowLog log;
    int32_t rows = 0;
    uint8_t seen = 0;
};

int32_t FLT_CALL touchRowEnds(FltHostValue, HostBitmap *bitmap, const uint8_t *row, int32_t, int32_t, int32_t,
                              FltHostValue userData) {
    auto *ends = reinterpret_cast<DeliveredEnds *>(userData);
    if (row == nullptr || bitmap == nullptr || bitmap->bytesPerLine <= 0) return FLT_INVALID_PARAMETER;
    ends->seen ^= static_cast<uint8_t>(row[0] ^ row[bitmap->bytesPerLine - 1]);
    ++ends->rows;
    return FLT_SUCCESS;
}

class OversizedRows : public ::testing::TestWithParam<const char *> {};

TEST_P(OversizedRows, StayInsideTheirRowsWithTheCapsOff) {
    psdtest::LedgerGuard ledger;
    const psdtest::Bytes file = fixture(GetParam());
    ASSERT_FALSE(file.empty()) << "fixture missing: " << GetParam();
    psdtest::TempFile temp(file);
    ImageFileInfo info{};
    const int32_t handle = hostFileOpen(temp.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_GE(handle, 0);
    InfoRequest probe{handle, &info, nullptr};
    const int32_t probed = fltInfo(&probe);
    hostFileClose(handle);
    ASSERT_EQ(probed, FLT_SUCCESS);
    const int64_t row = (static_cast<int64_t>(info.Width) * info.BitsPerPixel + 31) / 32 * 4;
    HostBitmap refused{};
    EXPECT_NE(hostBitmapInit(&refused, info.Width, info.Height, info.BitsPerPixel), HOST_OK)
        << "a row of " << row << " bytes fits no 32-bit bytes-per-line field";

    // 64-bit builds keep a cap: without one the heap would really hand out
    // gigabytes there, where 32-bit builds must refuse them honestly.
    const bool wraps = sizeof(size_t) == 4;
    std::optional<LimitsOff> off;
    if (wraps) off.emplace();
    HostBitmap bitmap = describedBitmap(info.Width, info.Height, info.BitsPerPixel,
                                        static_cast<int32_t>(std::min<int64_t>(row, INT32_MAX)));
    // The filter may refuse, or deliver each row's left part as far as the
    // described row holds it; either way the whole row it hands over exists.
    DeliveredEnds ends;
    LoadRequest request = loadRequest(temp.path(), bitmap, ends.log);
    request.RowCallback = touchRowEnds;
    request.UserData = reinterpret_cast<FltHostValue>(&ends);
    const int32_t status = fltLoad(&request);
    if (status == FLT_SUCCESS) EXPECT_EQ(ends.rows, info.Height);
    else EXPECT_LE(ends.rows, info.Height);
}

INSTANTIATE_TEST_SUITE_P(HostileInputs, OversizedRows,
                         ::testing::Values("cmyk5-wide.psd", "rgb-wide-rle.psd", "rgb-2g-row.psd", "gray16-wide.psd"),
                         [](const auto &test) {
                             std::string name = test.param;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
