#include "save_harness.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "host/host_ledger.h"

namespace savetest {

SaveOutcome saveImage(const FakeImage &image, const FakeBehaviour &behaviour,
                      const std::function<void(SaveRequest &)> &adjust, std::optional<const LayerExtra *> extras) {
    psdtest::TempFile target;
    FakeConversion fake(image, behaviour);
    SaveRequest request = fake.request(target.path().c_str());
    if (adjust) adjust(request);
    HostLedger before{};
    hostLedgerRead(&before);

    SaveOutcome outcome;
    outcome.status = extras ? fltSaveLayers(&request, *extras) : fltSave(&request);
    outcome.flags = request.Flags;
    if (std::filesystem::exists(target.path())) outcome.file = target.read();
    outcome.begins = fake.begins;
    outcome.ends = fake.ends;
    outcome.wrongArguments = fake.wrongArguments;
    outcome.endedWithFileOpen = fake.ends > 0 && fake.filesOpenAtEnd != before.openFiles;
    outcome.flagsAtBegin = fake.flagsAtBegin;
    outcome.rowsAsked = fake.rowsAsked;
    outcome.flagsSeen = fake.flagsSeen;
    return outcome;
}

std::vector<int32_t> expectedRowOrder(const FakeImage &image) {
    std::vector<int32_t> order;
    const int planes = image.bitsPerPixel == 24 ? 3 : 1;
    for (int p = 0; p < planes; ++p)
        for (int32_t k = 0; k < image.height; ++k) order.push_back(image.orientation == 2 ? image.height - 1 - k : k);
    return order;
}

void expectOneConversion(const SaveOutcome &outcome, const std::string &context) {
    EXPECT_EQ(outcome.begins, 1) << context;
    EXPECT_EQ(outcome.ends, 1) << context;
    EXPECT_EQ(outcome.wrongArguments, 0) << context;
    EXPECT_FALSE(outcome.endedWithFileOpen) << context;
}

}  // namespace savetest
