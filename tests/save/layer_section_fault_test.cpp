// Layered saves with every host operation failing in turn: a failure status,
// the conversion ended once, every plane, buffer and the entry array released.
#include <gtest/gtest.h>

#include "expected_psd.h"
#include "layer_stack.h"
#include "save_harness.h"
#include "support/host_checks.h"

namespace savetest {
namespace {

// Accepts the statuses a failing host operation may surface as. Success is not among them, nor is
// FLT_INVALID_PARAMETER, so a fault that is swallowed or misreported as a bad request fails the
// test.
bool isFaultStatus(int32_t status) {
    return status == FLT_NO_MEMORY || status == FLT_CREATE_FAILED || status == FLT_WRITE_FAILED ||
           status == FLT_SEEK_FAILED || status == FLT_READ_FAILED || status == HOST_FAILED;
}

// The layers are kept as specs rather than as a built stack; the test builds a LayerStack from
// them for each case.
struct LayeredCase {
    const char *name;
    FakeImage image;
    std::vector<LayerSpec> layers;
};

// The grey case has a layer reaching past the left and bottom edges (left -1, and rows 4 and 5 of
// an image 5 high), one without pixels and one in another orientation. The rgb case adds a layer
// that claims alpha without having storage for it.
std::vector<LayeredCase> layeredCases() {
    FakeImage grey = makeImage(7, 5, 8, 31);
    grey.grayPalette = true;
    FakeImage rgb = makeImage(6, 4, 24, 32);
    return {
        {"grey", grey,
         {{.width = 7, .height = 5, .withAlpha = true},
          {.width = 3, .height = 2, .left = -1, .top = 4},
          {.width = 0, .height = 3},
          {.width = 2, .height = 3, .orientation = 7, .withAlpha = true}}},
        {"rgb", rgb,
         {{.width = 6, .height = 4, .bitsPerPixel = 24, .withAlpha = true},
          {.width = 2, .height = 3, .bitsPerPixel = 24, .orientation = 5, .left = 3, .top = 2, .withAlpha = true},
          {.width = 2, .height = 1, .bitsPerPixel = 24, .alphaWithoutStorage = true}}},
    };
}

TEST(LayerSectionFaults, EveryHostFailureIsReportedAndReleased) {
    for (const LayeredCase &c : layeredCases()) {
        LayerStack stack(c.layers);
        const int32_t bits = c.image.bitsPerPixel;
        // The expected file is spliced from parts: the flat file up to its layer section, the
        // expected section, then the rest of the flat file. The flat file's empty section is a
        // 4-byte length, hence the skip to start + 4.
        const Bytes flat = expectedFile(c.image);
        const size_t start = expectedHead(c.image).size();
        Bytes whole(flat.begin(), flat.begin() + static_cast<ptrdiff_t>(start));
        const Bytes section = expectedLayerSection(stack, bits);
        whole.insert(whole.end(), section.begin(), section.end());
        whole.insert(whole.end(), flat.begin() + static_cast<ptrdiff_t>(start + 4), flat.end());
        for (int32_t mode : {HOST_FAULT_FAIL, HOST_FAULT_SHORT}) {
            psdtest::LedgerGuard ledger;
            const std::string context = std::string(c.name) + (mode == HOST_FAULT_FAIL ? ", fail" : ", short");
            // The sweep hands the check only a status, so the full outcome of each run travels
            // from the first lambda to the second through this variable.
            SaveOutcome last;
            const uint64_t runs = psdtest::sweepHostFaults(
                HOST_FAULT_ALL, mode,
                [&] {
                    last = saveImage(c.image, {}, [&](SaveRequest &r) { stack.attach(r); });
                    return last.status;
                },
                [&](int32_t status, uint64_t k) {
                    const std::string at = context + ", fault " + std::to_string(k);
                    expectOneConversion(last, at);
                    // Run 0 is the one without a fault and has to give the exact file. An ASSERT
                    // in here leaves just this lambda, so the sweep goes on.
                    if (k == 0) {
                        ASSERT_EQ(status, FLT_SUCCESS) << at;
                        EXPECT_TRUE(last.file.has_value() && *last.file == whole) << at;
                    } else {
                        EXPECT_TRUE(isFaultStatus(status)) << at << ": status " << status;
                        // The lengths are written last: a failed section never claims to be whole.
                        if (last.file && last.file->size() >= start + 8 && status != FLT_SUCCESS &&
                            last.file->size() < start + section.size()) {
                            // These eight bytes are the section length and the layer info length
                            // inside it, both zero until they are patched.
                            EXPECT_TRUE(std::all_of(last.file->begin() + static_cast<ptrdiff_t>(start),
                                                    last.file->begin() + static_cast<ptrdiff_t>(start + 8),
                                                    [](uint8_t b) { return b == 0; }))
                                << at;
                        }
                    }
                });
            // Every layer's list fetches, planes, rows and writes.
            EXPECT_GT(runs, 40u) << context;
        }
    }
}

// fltSaveLayers under the same sweep, with names long enough to take several
// writes of a record: the faultless run writes the bytes a fault-free save
// writes, and every fault is reported and released.
TEST(LayerSectionFaults, SaveLayersEveryHostFailureIsReportedAndReleased) {
    FakeImage grey = makeImage(7, 5, 8, 33);
    grey.grayPalette = true;
    LayerStack stack({{.width = 0, .height = 0}, {.width = 7, .height = 5, .withAlpha = true}, {.width = 0, .height = 0}});
    // 700 characters are cut to 255 in the record's own name, but the Unicode block takes two
    // bytes for each, 1400 in all.
    const std::string longName(700, 'q');
    const LayerExtra extras[3] = {{"</Layer group>", 9, FLT_SECTION_GROUP_END, {0, 0, 0, 0}},
                                  {longName.c_str(), 11, FLT_SECTION_LAYER, {0, 0, 0, 0}},
                                  {"Gr\xC3\xBCppe", 9, FLT_SECTION_GROUP_OPEN, {'p', 'a', 's', 's'}}};
    // The reference and every swept run go through this one lambda, so they make the same request
    // and their files can be compared byte for byte.
    auto save = [&] { return saveImage(grey, {}, [&](SaveRequest &r) { stack.attach(r); }, extras); };
    // The reference comes from the driver itself, so this test shows that runs repeat exactly, not
    // that the layout is right. It has to be taken before the sweep starts injecting faults.
    const SaveOutcome reference = save();
    ASSERT_EQ(reference.status, FLT_SUCCESS);
    ASSERT_TRUE(reference.file.has_value());
    for (int32_t mode : {HOST_FAULT_FAIL, HOST_FAULT_SHORT}) {
        psdtest::LedgerGuard ledger;
        SaveOutcome last;
        const uint64_t runs = psdtest::sweepHostFaults(
            HOST_FAULT_ALL, mode,
            [&] {
                last = save();
                return last.status;
            },
            [&](int32_t status, uint64_t k) {
                const std::string at = "fault " + std::to_string(k);
                expectOneConversion(last, at);
                if (k == 0) {
                    ASSERT_EQ(status, FLT_SUCCESS) << at;
                    EXPECT_TRUE(last.file.has_value() && *last.file == *reference.file) << at;
                } else {
                    EXPECT_TRUE(isFaultStatus(status)) << at << ": status " << status;
                }
            });
        EXPECT_GT(runs, 20u);
    }
}

}  // namespace
}  // namespace savetest
