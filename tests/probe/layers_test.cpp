// The layer directory and the probe's description of a chosen layer.
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_ledger.h"
#include "layer_fixture.h"
#include "probe_harness.h"
#include "psd/big_endian.h"
#include "psd/layer_directory.h"
#include "support/host_checks.h"

namespace psdtest {
namespace {

TEST(ProbeLayers, LayerCount) {
    struct Case {
        std::string name;
        PsdSpec spec;
        uint32_t count;
    };
    PsdSpec three = threeLayerSpec();
    PsdSpec negative = three;
    negative.negativeLayerCount = true;
    // An empty layer info has no count: the word after it (here the image
    // data's compression word, 1) must not be taken for one.
    PsdSpec emptyInfo;
    // Four bytes of section data: a layer info length of zero and nothing else.
    emptyInfo.rawLayerSection = ByteWriter{}.be32(0).bytes;
    emptyInfo.compression = 1;
    emptyInfo.planes.assign(3, Bytes(1, 0));
    PsdSpec emptyInfoWithMask;
    // The high word of the global mask length is 7, so a reader that ignored the zero info length
    // would report seven layers.
    emptyInfoWithMask.rawLayerSection = ByteWriter{}.be32(0).be32(0x00070000).bytes;
    const Case cases[] = {
        {"no layer section", PsdSpec{}, 0},
        {"three layers", three, 3},
        {"count -3", negative, 3},
        {"empty layer info", emptyInfo, 0},
        {"empty layer info, then a global mask length", emptyInfoWithMask, 0},
    };
    LedgerGuard ledger;
    for (const auto &c : cases) {
        ProbeResult result = probeBytes(buildPsd(c.spec));
        EXPECT_EQ(result.status, FLT_SUCCESS) << c.name;
        EXPECT_EQ(result.info.LayerCount, c.count) << c.name;
        // Counting layers must not disturb the position: the probe still ends two bytes into the
        // image data, just after the compression word.
        EXPECT_EQ(result.positionAfter, static_cast<int32_t>(imageDataOffset(c.spec) + 2)) << c.name;
    }
}

TEST(ProbeLayers, ChosenLayerReplacesTheDescription) {
    struct Case {
        int32_t index;
        bool withLayerRecord;
        bool chosen;
        int32_t width, height, left, top;
    };
    // Sizes are right minus left and bottom minus top: layer 1 spans 20 to 70 and 10 to 110,
    // giving 50 by 100, and layer 2 runs from -7 to 3 and -5 to 5, giving 10 by 10. An index
    // outside 0 to 2 is no error; the probe succeeds and describes the composite.
    const Case cases[] = {
        {1, true, true, 50, 100, 20, 10},
        {0, true, true, 6, 4, 0, 0},
        {2, true, true, 10, 10, -7, -5},
        {3, true, false, 0, 0, 0, 0},
        {-1, true, false, 0, 0, 0, 0},
        {INT32_MIN, true, false, 0, 0, 0, 0},
        {1000, true, false, 0, 0, 0, 0},
        {1, false, false, 0, 0, 0, 0},  // no LayerInfo record: the composite is described
    };
    LedgerGuard ledger;
    // The same expectations hold with the count stored as -3, so the index has to be checked
    // against the magnitude, not the signed value.
    for (bool negativeCount : {false, true}) {
        PsdSpec spec = threeLayerSpec();
        spec.negativeLayerCount = negativeCount;
        Bytes file = buildPsd(spec);
        ImageFileInfo composite = describedInfo(100, 120, 24);
        std::memcpy(composite.Compression, "Run Length", 11);
        composite.PageCount = 1;
        composite.XResolution = composite.YResolution = 72;
        composite.LayerCount = 3;
        for (const auto &c : cases) {
            std::string name = "index " + std::to_string(c.index) + (negativeCount ? ", count -3" : "");
            ProbeResult result = probeLayer(file, c.index, c.withLayerRecord);
            EXPECT_EQ(result.status, FLT_SUCCESS) << name;
            ImageFileInfo expected = composite;
            LayerInfo expectedLayer = patternLayerInfo();
            if (c.chosen) {
                // Serves to compute the layer's size in memory. Just three fields are taken from
                // it; bit depth, compression, resolution and layer count stay those of the
                // composite.
                ImageFileInfo layer = describedInfo(c.width, c.height, 24);
                expected.Width = layer.Width;
                expected.Height = layer.Height;
                expected.SizeInMemory = layer.SizeInMemory;
                expectedLayer.left = c.left;
                expectedLayer.top = c.top;
            }
            expectInfoEqual(result.info, expected, name);
            // Compares the whole record, so apart from left and top each byte must still hold the
            // pattern, and a layer that was not chosen must leave the record untouched.
            EXPECT_EQ(0, std::memcmp(&result.layer, &expectedLayer, sizeof expectedLayer)) << name;
            EXPECT_EQ(result.positionAfter, static_cast<int32_t>(imageDataOffset(spec) + 2)) << name;
        }
    }
}

TEST(ProbeLayers, LayerSizeExample) {
    LedgerGuard ledger;
    ProbeResult result = probeLayer(buildPsd(threeLayerSpec()), 1);
    // A literal figure, since ChosenLayerReplacesTheDescription takes its sizes from describedInfo
    // and would share an error in that formula.
    EXPECT_EQ(result.info.SizeInMemory, 15200u);  // 150 bytes a row padded to 152, 100 rows
}

TEST(ProbeLayers, HostileRectanglesWrapWithoutOverflow) {
    LedgerGuard ledger;
    PsdSpec spec = threeLayerSpec();
    // Differences taken modulo 2^32: the width is 0x7FFFFFFF - 0x80000000 = 0xFFFFFFFF, read back
    // as -1, and the height is 0x80000000 - 0x7FFFFFFF = 1. Signed subtraction would overflow,
    // which is undefined behaviour.
    Layer wide;
    wide.top = INT32_MAX;
    wide.bottom = INT32_MIN;
    wide.left = INT32_MIN;
    wide.right = INT32_MAX;
    spec.layers = {wide};
    ProbeResult result = probeLayer(buildPsd(spec), 0);
    EXPECT_EQ(result.status, FLT_SUCCESS);
    EXPECT_EQ(result.info.Width, -1);
    EXPECT_EQ(result.info.Height, 1);
    EXPECT_EQ(result.layer.left, INT32_MIN);
    EXPECT_EQ(result.layer.top, INT32_MAX);
}

TEST(ProbeLayers, FailuresKeepWhatWasWritten) {
    LedgerGuard ledger;
    // A two-byte layer section: the count reader runs into the end of the file.
    PsdSpec countCut;
    // The section's 00 01 and the compression word 00 01 together read as a layer info length of
    // 65537. That is not zero, so the reader goes on to the count and finds no bytes left.
    countCut.rawLayerSection = Bytes{0, 1};
    countCut.compression = 1;
    countCut.rawImageData = Bytes{};
    ProbeResult result = probeLayer(buildPsd(countCut), 0);
    EXPECT_EQ(result.status, FLT_READ_FAILED);
    // Compression and PageCount are already set when the count fails, while LayerCount keeps the
    // pattern.
    ImageFileInfo expected = describedInfo(1, 1, 24);
    std::memcpy(expected.Compression, "Run Length", 11);
    expected.PageCount = 1;
    expectInfoEqual(result.info, expected, "count cut");

    // Three layers announced, one record present.
    PsdSpec one = threeLayerSpec();
    // Dropping the channels and planes leaves too few bytes after the first record to be taken for
    // a second one.
    one.layers.resize(1);
    one.layers[0].channels.clear();
    one.planes.clear();
    one.compression = 0;
    Bytes file = buildPsd(one);
    // The count follows the section length and the layer info length, four bytes each. It is
    // big-endian, so its low byte is the second one, and setting that to 3 turns a count of 1 into
    // 3.
    size_t countAt = layerSectionOffset(one) + 8;
    file[countAt + 1] = 3;
    result = probeLayer(file, 0);
    EXPECT_EQ(result.status, FLT_READ_FAILED);
    expected = describedInfo(100, 120, 24);
    expected.PageCount = 1;
    expected.XResolution = expected.YResolution = 72;
    // The count is stored before the records are read, so it survives their failure. The chosen
    // layer's geometry does not appear, although record 0 itself is complete.
    expected.LayerCount = 3;
    expectInfoEqual(result.info, expected, "records cut");
    LayerInfo untouched = patternLayerInfo();
    EXPECT_EQ(0, std::memcmp(&result.layer, &untouched, sizeof untouched));
}

TEST(ProbeLayers, EntryArrayNotAllocated) {
    LedgerGuard ledger;
    Bytes file = buildPsd(threeLayerSpec());
    OpenFile open(file);
    ImageFileInfo info = patternInfo();
    LayerInfo layer = patternLayerInfo();
    LoadRequest load{};
    load.LayerIndex = 1;
    load.Layer = &layer;
    InfoRequest request{open.handle(), &info, &load};
    // Arms the fault after the file is open and the records are prepared, so that it meets an
    // allocation made inside fltInfo. It is disarmed before the remaining checks run.
    hostFaultArm(HOST_FAULT_MEMORY, 1, HOST_FAULT_FAIL);
    int32_t status = fltInfo(&request);
    EXPECT_EQ(hostFaultFired(), 1);
    hostFaultDisarm();
    EXPECT_EQ(status, FLT_NO_MEMORY);
    EXPECT_EQ(info.LayerCount, 3u);
    // Still the composite's width; layer 1 would have given 50.
    EXPECT_EQ(info.Width, 100);
    LayerInfo untouched = patternLayerInfo();
    EXPECT_EQ(0, std::memcmp(&layer, &untouched, sizeof untouched));
}

// The directory read straight from the file.
class LayerDirectoryTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so spec must stay ahead of bytes. Each test
    // gets its own fixture object, but one that changes spec has to rebuild bytes itself.
    PsdSpec spec = threeLayerSpec();
    Bytes bytes = buildPsd(spec);
    LedgerGuard ledger;
};

TEST_F(LayerDirectoryTest, EntriesGiveGeometryAndMask) {
    OpenFile file(bytes);
    // Reading takes two calls: with a null entries pointer the directory yields the count, and
    // once the caller has supplied an array of that size the second call fills it.
    LayerDirectory directory{0, nullptr};
    ASSERT_EQ(psdReadLayerDirectory(&directory, file.handle()), FLT_SUCCESS);
    ASSERT_EQ(directory.layerCount, 3);
    std::vector<LayerEntry> entries(3);
    // Fills the entries with non-zero bytes, so the zero mask fields expected for layers without a
    // mask must really be written.
    std::memset(entries.data(), 0xA5, entries.size() * sizeof(LayerEntry));
    directory.entries = entries.data();
    ASSERT_EQ(psdReadLayerDirectory(&directory, file.handle()), FLT_SUCCESS);
    EXPECT_EQ(directory.layerCount, 3);

    // Four bytes of section length, four of layer info length and two of count come before the
    // first record.
    EXPECT_EQ(entries[0].recordPosition, layerSectionOffset(spec) + 10);
    for (size_t i = 0; i < 3; ++i) {
        const Layer &layer = spec.layers[i];
        const LayerEntry &e = entries[i];
        SCOPED_TRACE("layer " + std::to_string(i));
        EXPECT_EQ(e.top, layer.top);
        EXPECT_EQ(e.left, layer.left);
        EXPECT_EQ(e.bottom, layer.bottom);
        EXPECT_EQ(e.right, layer.right);
        EXPECT_EQ(e.channelCount, layer.channels.size());
        // Keeps the direct reads below inside the file. A record opens with top, left, bottom and
        // right, four bytes each, which puts right at offset 12.
        ASSERT_LT(e.recordPosition + 16, bytes.size());
        EXPECT_EQ(psdGetS32(&bytes[e.recordPosition]), layer.top);
        EXPECT_EQ(psdGetS32(&bytes[e.recordPosition + 12]), layer.right);
        if (i > 0) {
            EXPECT_GT(e.recordPosition, entries[i - 1].recordPosition);
        }
        EXPECT_EQ(e.maskPresent, layer.hasMask ? 1u : 0u);
        std::array<int32_t, 4> mask{e.maskTop, e.maskLeft, e.maskBottom, e.maskRight};
        std::array<int32_t, 4> expectedMask = layer.hasMask ? layer.maskRect : std::array<int32_t, 4>{};
        EXPECT_EQ(mask, expectedMask);
    }
}

TEST_F(LayerDirectoryTest, SectionOffsetAndSignedCount) {
    spec.negativeLayerCount = true;
    bytes = buildPsd(spec);
    OpenFile file(bytes);
    uint32_t position = 0;
    ASSERT_EQ(psdFindLayerSection(file.handle(), &position), FLT_SUCCESS);
    EXPECT_EQ(position, layerSectionOffset(spec));
    int16_t count = 0;
    ASSERT_EQ(psdReadLayerCount(file.handle(), &count), FLT_SUCCESS);
    // This reader hands back the sign as stored, whereas the probe reports the same file as having
    // 3 layers.
    EXPECT_EQ(count, -3);
}

TEST_F(LayerDirectoryTest, EachReaderPutsTheFileBack) {
    OpenFile file(bytes);
    const int32_t file_ = file.handle();
    std::vector<LayerEntry> entries(3);
    // The count is preset to match the array, because psdReadLayerEntries runs before
    // psdReadLayerDirectory in the list below.
    LayerDirectory directory{3, entries.data()};
    uint32_t position = 0;
    int16_t count = 0;
    struct Reader {
        const char *name;
        std::function<int32_t()> read;
    };
    const Reader readers[] = {
        {"psdFindLayerSection", [&] { return psdFindLayerSection(file_, &position); }},
        {"psdReadLayerCount", [&] { return psdReadLayerCount(file_, &count); }},
        {"psdReadLayerEntries", [&] { return psdReadLayerEntries(file_, &directory); }},
        {"psdReadLayerDirectory", [&] { return psdReadLayerDirectory(&directory, file_); }},
    };
    for (const auto &reader : readers) {
        // Starting points include the end of the file, so a reader may neither depend on where it
        // is called nor leave the handle elsewhere.
        for (int32_t at : {0, 7, 1000, static_cast<int32_t>(bytes.size())}) {
            hostFileSeek(file_, at, HOST_SEEK_SET);
            EXPECT_EQ(reader.read(), FLT_SUCCESS) << reader.name;
            EXPECT_EQ(hostFileSeek(file_, 0, HOST_SEEK_CUR), at) << reader.name << " from " << at;
        }
    }
}

TEST_F(LayerDirectoryTest, ShortFilesAreReadFailures) {
    size_t section = layerSectionOffset(spec);
    // The cuts fall in the header, the colour mode length, the section length, the count, the
    // first record's channel count (one byte past its 16 bytes of coordinates) and that record's
    // extra data.
    for (size_t size : {size_t{20}, size_t{28}, section + 2, section + 9, section + 10 + 17, section + 10 + 60}) {
        Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        OpenFile file(cut);
        std::vector<LayerEntry> entries(3);
        LayerDirectory directory{3, entries.data()};
        EXPECT_EQ(psdReadLayerEntries(file.handle(), &directory), FLT_READ_FAILED) << size;
        // From section + 10 on the count is complete, so just the entries can fail.
        if (size < section + 10) {
            int16_t count = 0;
            EXPECT_EQ(psdReadLayerCount(file.handle(), &count), FLT_READ_FAILED) << size;
        }
    }
}

}  // namespace
}  // namespace psdtest
