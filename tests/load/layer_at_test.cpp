// fltLoadLayerAt against fltLoad: every layer of a table of files loaded at
// the place fltDescribeLayers gives is the same load byte for byte; locations
// that cannot be this file's are refused; every host fault fails cleanly.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "host/host_ledger.h"
#include "layer_harness.h"
#include "support/host_checks.h"

namespace {

using namespace loadtest;
using psdtest::Bytes;
using psdtest::Layer;
using psdtest::PsdSpec;

// The row count is asserted before the loop because located's rows are indexed by walked's count.
// A failed assertion returns from this helper only, so the calling test goes on with its next
// layer. The texts in what tell the layers apart in the output.
void expectSameLoad(const LayerOutcome &walked, const LayerOutcome &located, const std::string &what) {
    EXPECT_EQ(located.status, walked.status) << what;
    ASSERT_EQ(located.log.rows.size(), walked.log.rows.size()) << what;
    for (size_t r = 0; r < walked.log.rows.size(); ++r) {
        EXPECT_EQ(located.log.rows[r].bytes, walked.log.rows[r].bytes) << what << " row " << r;
        EXPECT_EQ(located.log.rows[r].flags, walked.log.rows[r].flags) << what << " row " << r;
        EXPECT_EQ(located.log.rows[r].index, walked.log.rows[r].index) << what << " row " << r;
    }
    EXPECT_EQ(located.log.wrongArguments, walked.log.wrongArguments) << what;
    EXPECT_EQ(located.info.size, walked.info.size) << what;
    EXPECT_EQ(located.info.left, walked.info.left) << what;
    EXPECT_EQ(located.info.top, walked.info.top) << what;
    EXPECT_EQ(located.info.opacity, walked.info.opacity) << what;
    EXPECT_EQ(located.info.clipping, walked.info.clipping) << what;
    // The key is four characters, compared by explicit length so that no terminating zero is
    // needed.
    EXPECT_EQ(std::string(located.info.blendModeKey, 4), std::string(walked.info.blendModeKey, 4)) << what;
    EXPECT_EQ(located.hasTransparency, walked.hasTransparency) << what;
    EXPECT_EQ(located.transparencyWidth, walked.transparencyWidth) << what;
    EXPECT_EQ(located.transparencyHeight, walked.transparencyHeight) << what;
    EXPECT_EQ(located.transparencyRows, walked.transparencyRows) << what;
}

// A ZIP channel the loader cannot decode, passed by its stored length.
Layer zipLayer(int32_t top, int32_t left, int32_t bottom, int32_t right) {
    Layer layer = patternLayer(top, left, bottom, right, {-1, 0}, 0);
    layer.channels[1].compression = 2;
    layer.rawChannelData[1] = Bytes(7, 0x5a);
    // The stored length counts the two-byte compression word as well as the data: 2 + 7 = 9. A
    // walk that adds it lands exactly on whatever follows this channel.
    layer.channels[1].lengthOverride = 9;
    return layer;
}

// One file of the table: its colour mode and depth, and its layers in stored order, so that a
// layer's position in the vector is the index it is loaded by.
struct LocatedCase {
    const char *name;
    int16_t mode, depth;
    std::vector<Layer> layers;
};

std::vector<LocatedCase> locatedCases() {
    Layer masked = patternLayer(2, 1, 6, 5, {-1, 0, 1, 2, -2}, 1, 1, 3);
    masked.hasMask = true;
    masked.maskRect = {3, 2, 5, 4};
    // Filled again now that the mask rectangle is known: the mask channel's plane is 2 by 2, while
    // the layer's other planes are 4 by 4.
    fillPatternPlanes(masked, 1, 3);
    // Layers are stored from the bottom up, so the marker that closes a group comes before the
    // group's members and the opening one after them. Both have an empty rectangle and no
    // channels, which gives the test layers that have a location but no channel data of their own.
    Layer groupEnd = patternLayer(0, 0, 0, 0, {}, 0);
    groupEnd.blocks = {psdtest::sectionBlock(3)};
    Layer groupOpen = patternLayer(0, 0, 0, 0, {}, 0);
    groupOpen.blocks = {psdtest::sectionBlock(1, "pass"), psdtest::unicodeNameBlock(u"group")};
    Layer zipRgb = zipLayer(0, 0, 3, 3);
    // A run-length channel behind the ZIP one, so the walk has to pass the undecodable bytes in
    // the middle of a layer and still find the next channel, then the next layer.
    zipRgb.channels.push_back(patternLayer(0, 0, 3, 3, {1}, 1).channels[0]);
    fillPatternPlanes(zipRgb);
    // Set after the fill so that channel 1 is sure to hold the seven bytes its stored length of 9
    // was chosen for.
    zipRgb.rawChannelData[1] = Bytes(7, 0x5a);
    return {
        {"grey_raw_and_rle", 1, 8, {patternLayer(0, 0, 3, 4, {-1, 0}, 0, 1, 1), patternLayer(1, 2, 5, 7, {0}, 1, 1, 2)}},
        {"grey16", 1, 16, {patternLayer(0, 0, 2, 3, {-1, 0}, 1, 2, 1), patternLayer(1, 1, 4, 4, {-1, 0}, 0, 2, 2)}},
        {"rgb_groups_and_mask",
         3,
         8,
         {groupEnd, patternLayer(0, 0, 4, 4, {-1, 0, 1, 2}, 1, 1, 1), masked, groupOpen,
          patternLayer(3, 3, 7, 8, {0, 1, 2}, 0, 1, 4)}},
        {"rgb_after_zip", 3, 8, {zipRgb, patternLayer(1, 0, 5, 6, {-1, 0, 1, 2}, 1, 1, 5)}},
        {"cmyk", 4, 8, {patternLayer(0, 0, 3, 3, {-1, 0, 1, 2, 3}, 1, 1, 6), patternLayer(2, 2, 5, 6, {0, 1, 2}, 0, 1, 7)}},
    };
}

PsdSpec specOf(const LocatedCase &c) {
    // The document's own channel count follows from the mode: 1 for grey, 3 for RGB and 4 for
    // CMYK, the only other mode in the table.
    const int16_t channels = c.mode == 1 ? 1 : c.mode == 3 ? 3 : 4;
    PsdSpec spec = psdtest::headerSpec({c.mode, c.depth, channels, 8, 8});
    spec.layers = c.layers;
    return spec;
}

class LocatedLoad : public ::testing::TestWithParam<LocatedCase> {};

// Loads each layer twice with the same arguments, once by index alone and once with its described
// location, and compares the two outcomes. The offsets are also checked against the writer's, so a
// wrong location can't go unnoticed because both loads happen to agree.
TEST_P(LocatedLoad, EveryLayerIsFltLoadsLoad) {
    psdtest::LedgerGuard ledger;
    const PsdSpec spec = specOf(GetParam());
    psdtest::TempFile file(psdtest::buildPsd(spec));
    const std::vector<LayerLocation> locations = describedLocations(file.path());
    // Asserted because locations is indexed by layer number below.
    ASSERT_EQ(locations.size(), spec.layers.size());
    const auto offsets = psdtest::layerChannelOffsets(spec);
    // CMYK layers are asked for at 24 bits like RGB ones, and 16-bit grey at 8.
    const int32_t bpp = spec.mode == 1 ? 8 : 24;
    for (size_t i = 0; i < spec.layers.size(); ++i) {
        const Layer &layer = spec.layers[i];
        // The writer knows where each layer's channel data starts; a layer
        // without channels starts where the next one does.
        if (!offsets[i].empty()) {
            EXPECT_EQ(locations[i].channelDataOffset, offsets[i][0]) << "layer " << i;
        }
        // An offset of 0 means that the layer has no location, so even the group markers without
        // channels must have another value.
        EXPECT_NE(locations[i].channelDataOffset, 0u) << "layer " << i;
        // The group markers have an empty rectangle, so they are loaded into a bitmap of 1 by 1.
        const int32_t width = std::max(layer.right - layer.left, 1), height = std::max(layer.bottom - layer.top, 1);
        const auto index = static_cast<int32_t>(i);
        const LayerOutcome walked = loadLayer(file.path(), index, width, height, bpp);
        const LayerOutcome located = loadLayer(file.path(), index, width, height, bpp, -1, nullptr, &locations[i]);
        // A ZIP layer is refused (by both), every other one loads.
        const bool zip = std::any_of(layer.channels.begin(), layer.channels.end(),
                                     [](const psdtest::LayerChannel &ch) { return ch.compression == 2; });
        // Without this, two loads that failed in the same way would pass the comparison.
        EXPECT_EQ(walked.status == FLT_SUCCESS, !zip) << "layer " << i << " status " << walked.status;
        expectSameLoad(walked, located, "layer " + std::to_string(i));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LocatedLoad, ::testing::ValuesIn(locatedCases()),
                         [](const auto &param) { return std::string(param.param.name); });

// Layers past a ZIP channel whose stored length the walk refuses have no
// location; their located load walks and fails as fltLoad does.
TEST(LocatedLoadEdges, LayersTheWalkCannotReachFailAsFltLoad) {
    psdtest::LedgerGuard ledger;
    Layer zip = zipLayer(0, 0, 3, 3);
    // A length of 1 can't even cover the two-byte compression word, so the walk has no sound way
    // on to layer 1. Layer 0 keeps its location, since its data starts before the bad length
    // matters.
    zip.channels[1].lengthOverride = 1;
    PsdSpec spec = psdtest::headerSpec({3, 8, 3, 8, 8});
    spec.layers = {zip, patternLayer(0, 0, 2, 2, {0, 1, 2}, 1)};
    psdtest::TempFile file(psdtest::buildPsd(spec));
    const std::vector<LayerLocation> locations = describedLocations(file.path());
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_NE(locations[0].channelDataOffset, 0u);
    EXPECT_EQ(locations[1].channelDataOffset, 0u);
    const LayerOutcome walked = loadLayer(file.path(), 1, 2, 2, 24);
    EXPECT_EQ(walked.status, FLT_INVALID_FORMAT);
    expectSameLoad(walked, loadLayer(file.path(), 1, 2, 2, 24, -1, nullptr, &locations[1]), "layer 1");
}

// Starts from the true location of layer 1 and spoils one field in each case, so each refusal is
// due to that field alone. The location is refused before any row is delivered or the layer info
// is filled in.
TEST(LocatedLoadEdges, LocationsThatCannotBeThisFilesAreRefused) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec = psdtest::headerSpec({3, 8, 3, 8, 8});
    spec.layers = {patternLayer(0, 0, 2, 3, {-1, 0, 1, 2}, 1, 1, 1), patternLayer(1, 1, 4, 4, {0, 1, 2}, 0, 1, 2)};
    const Bytes bytes = psdtest::buildPsd(spec);
    psdtest::TempFile file(bytes);
    const std::vector<LayerLocation> good = describedLocations(file.path());
    ASSERT_EQ(good.size(), 2u);
    // The file's size is the offset just past its last byte, so it lies beyond the layer section
    // too.
    const uint32_t fileEnd = static_cast<uint32_t>(bytes.size());
    struct Bad {
        const char *what;
        LayerLocation location;
    };
    const LayerLocation second = good[1];
    // Each location is given as size, layer index, record offset and channel data offset. Offset 4
    // falls in the file header, and recordOffset + 4 falls within the record's rectangle, where
    // channel data can't start.
    const Bad cases[] = {
        {"short record", {sizeof(LayerLocation) - 1, 1, second.recordOffset, second.channelDataOffset}},
        {"another index", {sizeof(LayerLocation), 0, second.recordOffset, second.channelDataOffset}},
        {"record before the section", {sizeof(LayerLocation), 1, 4, second.channelDataOffset}},
        {"record past the section", {sizeof(LayerLocation), 1, fileEnd, second.channelDataOffset}},
        {"channel data past the section", {sizeof(LayerLocation), 1, second.recordOffset, fileEnd}},
        {"channel data inside the record", {sizeof(LayerLocation), 1, second.recordOffset, second.recordOffset + 4}},
        // The image data's bytes read as a record run past the section.
        {"record at the section's end", {sizeof(LayerLocation), 1, second.channelDataOffset + 8, second.channelDataOffset}},
    };
    for (const Bad &bad : cases) {
        const LayerOutcome got = loadLayer(file.path(), 1, 3, 3, 24, -1, nullptr, &bad.location);
        EXPECT_EQ(got.status, FLT_INVALID_PARAMETER) << bad.what;
        EXPECT_TRUE(got.log.rows.empty()) << bad.what;
        // The layers of this file have a left edge of 0 or 1, so -12345 shows that the layer info
        // was left unfilled.
        EXPECT_EQ(got.info.left, -12345) << bad.what;
    }
    // fltLoad's own checks come first, with their statuses.
    EXPECT_EQ(loadLayer(file.path(), 2, 3, 3, 24, -1, nullptr, &second).status, FLT_LAYER_NOT_FOUND);
    LayerInfo wrongSize{};
    wrongSize.size = 20;
    EXPECT_EQ(loadLayer(file.path(), 1, 3, 3, 24, -1, &wrongSize, &second).status, FLT_INVALID_PARAMETER);
    // Without a layer or a location there is nothing to load at a place.
    HostBitmap bitmap = describedBitmap(3, 3, 24);
    RowLog log;
    // The three direct calls depend on their order: the first runs before request.Layer is set,
    // the second has a layer but no location, and the third has no request. They share one log, so
    // the last check covers them all.
    LoadRequest request = loadRequest(file.path(), bitmap, log);
    request.LayerIndex = 1;
    EXPECT_EQ(fltLoadLayerAt(&request, &second), FLT_INVALID_PARAMETER);
    LayerInfo info{};
    info.size = FLT_LAYER_INFO_SIZE;
    request.Layer = &info;
    EXPECT_EQ(fltLoadLayerAt(&request, nullptr), FLT_INVALID_PARAMETER);
    EXPECT_EQ(fltLoadLayerAt(nullptr, &second), FLT_INVALID_PARAMETER);
    EXPECT_TRUE(log.rows.empty());
}

class LocatedFaultSweep : public ::testing::TestWithParam<int32_t> {};

// Repeats one located load with a different host operation failing each time. The chosen layer is
// the third, behind a ZIP layer and a raw one, and has a mask, so its location lies well past the
// start of the channel data.
TEST_P(LocatedFaultSweep, FailsCleanly) {
    psdtest::LedgerGuard ledger;
    Layer chosen = patternLayer(1, 1, 4, 6, {-1, 0, 1, 2, -2}, 1, 1, 5);
    chosen.hasMask = true;
    chosen.maskRect = {1, 1, 3, 3};
    fillPatternPlanes(chosen, 1, 5);
    PsdSpec spec = psdtest::headerSpec({3, 8, 3, 8, 8});
    spec.layers = {zipLayer(0, 0, 2, 3), patternLayer(0, 0, 2, 3, {-1, 0, 1, 2}, 0, 1, 2), chosen};
    psdtest::TempFile file(psdtest::buildPsd(spec));
    const std::vector<LayerLocation> locations = describedLocations(file.path());
    ASSERT_EQ(locations.size(), 3u);
    // The file, the location and the expected rows are made before the sweep, so the faults fall
    // on the load alone.
    const std::vector<Bytes> rows = expectedLayerRows(spec, 2);
    const std::vector<Bytes> transparency = expectedTransparency(spec, 2);
    LayerOutcome got;
    // Leaves the whole outcome in got, where check reads it after each run. The bitmap matches the
    // layer's rectangle: 6 - 1 = 5 columns and 4 - 1 = 3 rows.
    auto call = [&] {
        got = loadLayer(file.path(), 2, 5, 3, 24, -1, nullptr, &locations[2]);
        return got.status;
    };
    auto check = [&](int32_t status, uint64_t k) {
        const std::vector<Bytes> delivered = rowBytes(got.log);
        // A fault need not break the load, but a load that reports success must have delivered all
        // rows and the transparency, with the layer info filled in.
        if (status == FLT_SUCCESS) {
            EXPECT_EQ(delivered, rows) << "fault " << k;
            EXPECT_EQ(got.transparencyRows, transparency) << "fault " << k;
            EXPECT_EQ(got.info.left, 1) << "fault " << k;
            return;
        }
        // Here k is 0 for the run without a fault, which has to succeed.
        EXPECT_NE(k, 0u) << "only a fault may make the load fail";
        // As fltLoad's sweep; a failed seek while the section is found can
        // also make a right location look wrong.
        EXPECT_TRUE(status == FLT_READ_FAILED || status == FLT_NO_MEMORY || status == FLT_OPEN_FAILED ||
                    status == FLT_INVALID_FORMAT || status == FLT_INVALID_PARAMETER || status == 0 || status == 2)
            << "fault " << k << " status " << status;
        // The layer info stays unfilled on failure, even when some rows have already been handed
        // over.
        EXPECT_EQ(got.info.left, -12345) << "fault " << k;
        // Asserted because the next line advances an iterator into rows by this count.
        ASSERT_LE(delivered.size(), rows.size()) << "fault " << k;
        // Rows handed over before the failure must be right and in order: after two rows, they
        // must equal the first two expected.
        EXPECT_EQ(delivered, std::vector<Bytes>(rows.begin(), rows.begin() + delivered.size())) << "fault " << k;
    };
    // The sweep returns how many operations it covered. The lower bound keeps the test from
    // passing when hardly any operation was made to fail.
    EXPECT_GT(psdtest::sweepHostFaults(HOST_FAULT_ALL, GetParam(), call, check), 20u);
}

INSTANTIATE_TEST_SUITE_P(Faults, LocatedFaultSweep, ::testing::Values(HOST_FAULT_FAIL, HOST_FAULT_SHORT),
                         [](const auto &param) { return param.param == HOST_FAULT_FAIL ? "fail" : "short"; });

}  // namespace
