// fltLoad with a layer chosen: the layer path's checks and delivery, channel
// decoding (raw, run-length, masks by channel id, 16-bit samples, unsigned
// counts), the merge by colour mode, and the refusals.
#include <gtest/gtest.h>

#include "layer_harness.h"
#include "support/host_checks.h"

namespace {

using namespace loadtest;
using psdtest::Bytes;
using psdtest::Layer;
using psdtest::PsdSpec;

// The 64 x 48 canvas differs from the layer sizes used here, so a loader that took the document's
// size for the layer's would not pass.
PsdSpec document(int16_t mode, int16_t depth, int16_t channels, std::vector<Layer> layers) {
    PsdSpec spec;
    spec.mode = mode;
    spec.depth = depth;
    spec.channels = channels;
    spec.width = 64;
    spec.height = 48;
    spec.layers = std::move(layers);
    return spec;
}

int32_t widthOf(const Layer &l) { return l.right - l.left; }
int32_t heightOf(const Layer &l) { return l.bottom - l.top; }

// Loads every layer of spec at 8 (grey) or 24 bits and checks rows, flags,
// placement and transparency against the model.
void expectLayersLoad(const PsdSpec &spec) {
    // One file serves all the layers. Empty layers don't belong in a spec given to this helper:
    // they leave the sentinel in left and top, and the placement checks below would fail.
    psdtest::TempFile file(psdtest::buildPsd(spec));
    for (size_t i = 0; i < spec.layers.size(); ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        // A guard per layer ties anything left unreleased to the layer named in the trace.
        psdtest::LedgerGuard ledger;
        const Layer &l = spec.layers[i];
        LayerOutcome got = loadLayer(file.path(), static_cast<int32_t>(i), widthOf(l), heightOf(l),
                                     spec.mode == 1 ? 8 : 24);
        // In a helper, ASSERT leaves only the helper, so the calling test goes on; here it also
        // skips the layers that remain.
        ASSERT_EQ(got.status, FLT_SUCCESS);
        EXPECT_FALSE(got.log.wrongArguments);
        EXPECT_EQ(rowBytes(got.log), expectedLayerRows(spec, i));
        EXPECT_EQ(got.info.left, l.left);
        EXPECT_EQ(got.info.top, l.top);
        EXPECT_EQ(got.info.opacity, l.opacity);
        // Also covers a layer without channel -1, where both sides are empty.
        EXPECT_EQ(got.transparencyRows, expectedTransparency(spec, i));
        if (got.hasTransparency) {
            EXPECT_EQ(got.transparencyOrientation, 0);
        }
    }
}

TEST(LayerPath, DeliversTheLayerAtItsOwnSizeWithFlagsAndPlacement) {
    psdtest::LedgerGuard ledger;
    Layer first = patternLayer(0, 0, 5, 7, {-1, 0, 1, 2}, 1);
    // Rows 10 to 40 and columns 20 to 60 make the layer 40 wide and 30 high, the size the load
    // below describes. Seed 4 gives its first plane a different pattern from the first layer's.
    Layer second = patternLayer(10, 20, 40, 60, {-1, 0, 1, 2}, 0, 1, 4);
    second.opacity = 128;
    second.clipping = 1;
    second.blendKey = "mul ";
    PsdSpec spec = document(3, 8, 3, {first, second});
    psdtest::TempFile file(psdtest::buildPsd(spec));
    LayerOutcome got = loadLayer(file.path(), 1, 40, 30, 24);
    ASSERT_EQ(got.status, FLT_SUCCESS);
    ASSERT_EQ(got.log.rows.size(), 30u);
    // Every row carries 3; the first adds 4 and the last adds 8, giving 7, 3 and 11.
    EXPECT_EQ(got.log.rows[0].flags, 7);
    for (int r = 1; r < 29; ++r) EXPECT_EQ(got.log.rows[r].flags, 3) << r;
    EXPECT_EQ(got.log.rows[29].flags, 11);
    EXPECT_FALSE(got.log.wrongArguments);
    EXPECT_EQ(rowBytes(got.log), expectedLayerRows(spec, 1));
    EXPECT_EQ(got.info.size, 22u);
    EXPECT_EQ(got.info.left, 20);
    EXPECT_EQ(got.info.top, 10);
    EXPECT_EQ(got.info.opacity, 128);
    EXPECT_EQ(got.info.clipping, 1);
    // The key is four bytes, so the length is given instead of relying on a terminator.
    EXPECT_EQ(std::string(got.info.blendModeKey, 4), "mul ");
    EXPECT_EQ(got.transparencyWidth, 40);
    EXPECT_EQ(got.transparencyRows, expectedTransparency(spec, 1));
}

TEST(LayerPath, RefusesRequestsThatDoNotFit) {
    // Three layers make 0 to 2 the valid indexes, so 3 is the first one past the end.
    PsdSpec three = document(3, 8, 3, {patternLayer(0, 0, 2, 2, {0, 1, 2}, 0), patternLayer(0, 0, 2, 2, {0, 1, 2}, 1),
                                       patternLayer(0, 0, 2, 2, {0, 1, 2}, 0)});
    psdtest::TempFile file(psdtest::buildPsd(three));
    psdtest::TempFile flat(psdtest::buildPsd(document(3, 8, 3, {})));
    LayerInfo small{};
    // Two bytes less than the 22 that loadLayer fills in by default, so only the size is at fault.
    small.size = 20;
    struct Case {
        const char *what;
        const std::string &path;
        int32_t index;
        const LayerInfo *start;
        int32_t status;
    } cases[] = {
        {"size 20", file.path(), 0, &small, FLT_INVALID_PARAMETER},
        {"no layers", flat.path(), 0, nullptr, FLT_INVALID_PARAMETER},
        {"index 3", file.path(), 3, nullptr, FLT_LAYER_NOT_FOUND},
        {"index -1", file.path(), -1, nullptr, FLT_LAYER_NOT_FOUND},
    };
    for (const Case &c : cases) {
        psdtest::LedgerGuard ledger;
        // A null start makes loadLayer supply a LayerInfo of the full size, leaving the index or
        // the file as the reason for refusal.
        LayerOutcome got = loadLayer(c.path, c.index, 2, 2, 24, -1, c.start);
        EXPECT_EQ(got.status, c.status) << c.what;
        EXPECT_TRUE(got.log.rows.empty()) << c.what;
    }
}

TEST(LayerPath, EmptyLayerSucceedsWithoutRowsAndKeepsTheHostsPlacement) {
    // No rows but 21 columns; the next layer has 15 rows but no columns. Either zero alone makes a
    // layer empty.
    Layer empty = patternLayer(5, 9, 5, 30, {-1, 0, 1, 2}, 0);
    Layer flat = patternLayer(5, 9, 20, 9, {0}, 1);
    PsdSpec spec = document(3, 8, 3, {empty, flat});
    psdtest::TempFile file(psdtest::buildPsd(spec));
    for (int32_t index : {0, 1}) {
        psdtest::LedgerGuard ledger;
        LayerOutcome got = loadLayer(file.path(), index, 0, 0, 24);
        EXPECT_EQ(got.status, FLT_SUCCESS);
        EXPECT_TRUE(got.log.rows.empty());
        // An empty layer is a success that writes no placement, so the sentinel survives although
        // the file stores 9 and 5.
        EXPECT_EQ(got.info.left, -12345);
        EXPECT_EQ(got.info.top, -12345);
    }
}

TEST(LayerPath, ConvertsToTheRequestedDepth) {
    Layer grey = patternLayer(0, 0, 3, 5, {0}, 1);
    PsdSpec greyDoc = document(1, 8, 1, {grey});
    Layer colour = patternLayer(0, 0, 3, 5, {-1, 0, 1, 2}, 0);
    PsdSpec rgbDoc = document(3, 8, 4, {colour});
    psdtest::LedgerGuard ledger;
    LayerOutcome wide = loadLayer(psdtest::buildPsd(greyDoc), 0, 5, 3, 16);
    ASSERT_EQ(wide.status, FLT_SUCCESS);
    std::vector<Bytes> eight = expectedLayerRows(greyDoc, 0);
    for (size_t y = 0; y < eight.size(); ++y)
        for (size_t x = 0; x < 5; ++x) {
            // Each grey sample appears in both bytes of its 16-bit pixel.
            EXPECT_EQ(wide.log.rows[y].bytes[2 * x], eight[y][x]);
            EXPECT_EQ(wide.log.rows[y].bytes[2 * x + 1], eight[y][x]);
        }
    LayerOutcome rgba = loadLayer(psdtest::buildPsd(rgbDoc), 0, 5, 3, 32);
    ASSERT_EQ(rgba.status, FLT_SUCCESS);
    std::vector<Bytes> rgb = expectedLayerRows(rgbDoc, 0);
    for (size_t y = 0; y < rgb.size(); ++y)
        for (size_t x = 0; x < 5; ++x) {
            for (int c = 0; c < 3; ++c) EXPECT_EQ(rgba.log.rows[y].bytes[4 * x + c], rgb[y][3 * x + c]);
            // The fourth byte is 255 even though this layer has a transparency channel:
            // transparency goes to its own bitmap, not into the rows.
            EXPECT_EQ(rgba.log.rows[y].bytes[4 * x + 3], 255);
        }
}

// What a channel's data takes follows from the rectangles and the counts: the
// stored lengths are not relied on, however wrong.
TEST(LayerPath, StoredChannelLengthsChangeNothing) {
    Layer first = patternLayer(0, 0, 4, 6, {-1, 0, 1, 2}, 1);
    Layer second = patternLayer(1, 1, 5, 4, {-1, 0, 1, 2}, 0, 1, 3);
    for (auto *l : {&first, &second})
        for (auto &ch : l->channels) ch.lengthOverride = 7;
    expectLayersLoad(document(3, 8, 3, {first, second}));
}

// A host that describes rows longer than the layer's gets them from a buffer
// that long, zero past the layer's bytes (the callback reads bytesPerLine).
TEST(LayerPath, RowsComeFromABufferAsLongAsTheHostsRows) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec = document(3, 8, 3, {patternLayer(0, 0, 4, 3, {0, 1, 2}, 1)});
    psdtest::TempFile file(psdtest::buildPsd(spec));
    // Three 24-bit pixels fill 9 bytes, 12 with padding, while the host announces 4096 per row.
    LayerOutcome got = loadLayer(file.path(), 0, 3, 4, 24, 4096);
    ASSERT_EQ(got.status, FLT_SUCCESS);
    std::vector<Bytes> want = expectedLayerRows(spec, 0);
    ASSERT_EQ(got.log.rows.size(), 4u);
    for (size_t y = 0; y < 4; ++y) {
        ASSERT_EQ(got.log.rows[y].bytes.size(), 4096u);
        EXPECT_TRUE(std::equal(want[y].begin(), want[y].end(), got.log.rows[y].bytes.begin()));
        // The model's rows end at byte 12, so this checks the part that the comparison above
        // doesn't reach.
        EXPECT_TRUE(std::all_of(got.log.rows[y].bytes.begin() + 12, got.log.rows[y].bytes.end(),
                                [](uint8_t b) { return b == 0; }));
    }
}

TEST(LayerPath, RowRefusedByTheHostEndsTheLoadWithItsValue) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec = document(1, 8, 1, {patternLayer(0, 0, 6, 3, {0}, 0)});
    psdtest::TempFile file(psdtest::buildPsd(spec));
    // The request is built by hand because loadLayer creates its own log and offers no way to set
    // a refusal first.
    HostBitmap bitmap = describedBitmap(3, 6, 8);
    RowLog log;
    log.refuseAt = 2;
    // A value that is none of the loader's usual results, which shows that the callback's return
    // reaches the caller unchanged.
    log.refusal = -77;
    LayerInfo info{};
    info.size = FLT_LAYER_INFO_SIZE;
    LoadRequest request = loadRequest(file.path(), bitmap, log);
    request.Layer = &info;
    EXPECT_EQ(fltLoad(&request), -77);
    // Rows 0, 1 and 2 were offered: the refused row is logged too, and none follows it.
    EXPECT_EQ(log.rows.size(), 3u);
}

// Every colour mode's merge, by id: table order, masks, duplicates, missing
// and extra channels, 16-bit samples.
struct ContentCase {
    const char *name;
    int16_t mode, depth;
    // In file order; repeats are kept, so the position decides which duplicate is the later one.
    std::vector<int16_t> ids;
    uint16_t compression;
    bool masked = false;
    // Read only when masked is true; the zeros that plain() leaves here never reach a layer.
    std::array<int32_t, 4> mask{};
    // Without a value the layer gets no second mask rectangle.
    std::optional<std::array<int32_t, 4>> realMask;
};

ContentCase plain(const char *name, int16_t mode, int16_t depth, std::vector<int16_t> ids, uint16_t compression) {
    ContentCase c{name, mode, depth, std::move(ids), compression, false, {}, std::nullopt};
    return c;
}

ContentCase masked(const char *name, int16_t mode, int16_t depth, std::vector<int16_t> ids, uint16_t compression,
                   std::array<int32_t, 4> mask, std::optional<std::array<int32_t, 4>> realMask = std::nullopt) {
    ContentCase c{name, mode, depth, std::move(ids), compression, true, mask, realMask};
    return c;
}

class LayerContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(LayerContent, LoadsEveryLayerByTheRules) {
    const ContentCase &c = GetParam();
    const size_t sampleBytes = c.depth == 16 ? 2 : 1;
    // The case's layer first and between two others, so that both the walk past
    // it and its decoding are exercised.
    Layer before = patternLayer(1, 2, 4, 9, {-1, 0, 1, 2, 3}, 1, sampleBytes, 3);
    Layer subject = patternLayer(3, 4, 13, 15, c.ids, c.compression, sampleBytes, 1);
    if (c.masked) {
        subject.hasMask = true;
        subject.maskRect = c.mask;
        subject.realMaskRect = c.realMask;
        // patternLayer sized the planes before the mask was known. The rectangles change the
        // extent of the mask channels, so the planes are made again with the same seed; otherwise
        // the file would hold mask data of the wrong size.
        fillPatternPlanes(subject, sampleBytes, 1);
    }
    Layer after = patternLayer(0, 0, 6, 5, {-1, 0, 1, 2, 3}, 0, sampleBytes, 7);
    // Only the document's own channel count; the layers list theirs separately, so it stays the
    // same for cases with extra or missing ids.
    int16_t channels = c.mode == 1 ? 1 : c.mode == 3 ? 3 : 4;
    // First the subject is layer 0 and decoded without any walk, then it is layer 1. In both
    // documents, reaching the layer after it means measuring every one of its channels correctly.
    expectLayersLoad(document(c.mode, c.depth, channels, {subject, after}));
    expectLayersLoad(document(c.mode, c.depth, channels, {before, subject, after}));
}

// The case names become test names, so each must be unique and hold only letters, digits and
// underscores. To trace a duplicate: rgb_later_duplicate_wins has id 0 first and fourth, filled
// with pattern numbers 1 and 4, and red must come from number 4. Where a colour id is missing, as
// in grey_transparency_only, the rows are 255 throughout while the transparency is still
// delivered.
INSTANTIATE_TEST_SUITE_P(
    Layers, LayerContent,
    ::testing::Values(
        plain("grey_raw", 1, 8, {-1, 0}, 0),
        plain("grey_rle_no_transparency", 1, 8, {0}, 1),
        plain("rgb_raw", 3, 8, {-1, 0, 1, 2}, 0),
        plain("rgb_rle", 3, 8, {-1, 0, 1, 2}, 1),
        plain("rgb_channels_in_any_order", 3, 8, {2, -1, 0, 1}, 1),
        // The mask is stored with its own size, by id: smaller, larger, offset.
        masked("rgb_masked_rle", 3, 8, {-1, 0, 1, 2, -2}, 1, {4, 5, 8, 9}),
        masked("rgb_masked_raw_mask_larger", 3, 8, {-1, 0, 1, 2, -2}, 0, {0, 0, 20, 30}),
        masked("rgb_masked_without_transparency", 3, 8, {0, 1, 2, -2}, 1, {2, 2, 5, 6}),
        masked("rgb_masked_without_transparency_raw", 3, 8, {0, 1, 2, -2}, 0, {2, 2, 25, 6}),
        masked("rgb_mask_and_real_mask", 3, 8, {-1, 0, 1, 2, -2, -3}, 1, {3, 3, 6, 8},
               std::array<int32_t, 4>{0, 0, 17, 21}),
        masked("rgb_real_mask_raw", 3, 8, {-3, -1, 0, 1, 2, -2}, 0, {3, 3, 6, 8},
               std::array<int32_t, 4>{5, 1, 7, 4}),
        masked("rgb_empty_mask", 3, 8, {-1, 0, 1, 2, -2}, 1, {4, 4, 4, 4}),
        plain("rgb_minus2_without_mask_data", 3, 8, {-1, 0, 1, 2, -2}, 1),
        masked("cmyk_masked", 4, 8, {-1, 0, 1, 2, 3, -2}, 1, {3, 3, 5, 7}),
        masked("cmyk_masked_raw", 4, 8, {-1, 0, 1, 2, 3, -2}, 0, {3, 3, 9, 12}),
        plain("cmyk_plain", 4, 8, {0, 1, 2, 3}, 1),
        plain("rgb_extra_id_ignored", 3, 8, {-1, 0, 1, 2, 3}, 1),
        plain("cmyk_extra_id_ignored", 4, 8, {0, 1, 2, 3, 4}, 0),
        plain("rgb_later_duplicate_wins", 3, 8, {0, 1, 2, 0, -1, -1}, 1),
        plain("cmyk_later_duplicate_wins", 4, 8, {0, 1, 2, 3, 1}, 1),
        plain("grey_later_duplicate_wins", 1, 8, {0, -1, 0}, 0),
        // A colour plane the layer lacks counts as stored 255 everywhere.
        plain("rgb_missing_green", 3, 8, {-1, 0, 2}, 1),
        plain("cmyk_missing_black", 4, 8, {0, 1, 2}, 0),
        plain("grey_transparency_only", 1, 8, {-1}, 1),
        plain("rgb_no_channels", 3, 8, {}, 0),
        plain("grey16_raw", 1, 16, {-1, 0}, 0),
        plain("grey16_rle", 1, 16, {-1, 0}, 1),
        plain("rgb16_rle", 3, 16, {-1, 0, 1, 2}, 1),
        masked("rgb16_masked_raw", 3, 16, {-1, 0, 1, 2, -2}, 0, {1, 1, 4, 30})),
    [](const auto &param) { return std::string(param.param.name); });

// 16-bit rows wide enough that packed rows take more than 32767 bytes: counts
// are unsigned, in the walk and in decoding.
TEST(LayerCounts, CountsAbove32767LoadInTheWalkAndInDecoding) {
    // At two bytes per sample a row is 34000 bytes, enough for its packed count to pass 32767 if
    // it hardly compresses.
    const int32_t width = 17000;
    Layer wide = patternLayer(0, 0, 2, width, {-1, 0}, 1, 2);
    // Replaces the usual pattern, whose runs would shrink the packed rows, with bytes that seldom
    // repeat. The size stays as it was, so the model still fits.
    for (auto &ch : wide.channels)
        for (size_t i = 0; i < ch.plane.size(); ++i) ch.plane[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    // Can be reached only by adding up the wide layer's counts; one taken as negative would put
    // this layer's start in the wrong place.
    Layer next = patternLayer(0, 0, 3, 4, {-1, 0}, 1, 2, 5);
    PsdSpec spec = document(1, 16, 1, {wide, next});
    // Checks the fixture itself: the packed plane holds two rows, so half of it is about one row's
    // count. If the data packed too well, the test would prove nothing about large counts.
    ASSERT_GT(psdtest::packBits(wide.channels[1].plane).size() / 2, 32767u);
    expectLayersLoad(spec);
}

// A count larger than the packed-row buffer (3 x the row) is read as far as the
// buffer holds; the next row starts after the whole count.
TEST(LayerCounts, CountBeyondThePackedBufferIsReadAsFarAsItHolds) {
    psdtest::ByteWriter data;
    // Row 0 uses 5 bytes and 595 of surplus, 600 in all. Row 1 uses 2. A row of four samples has a
    // buffer of 12, far below the first count.
    data.be16(600).be16(2);                        // counts of rows 0 and 1
    data.u8(3).u8(10).u8(20).u8(30).u8(40);        // row 0: a literal of four
    data.zeros(595);                               // its surplus
    // 0xFD repeats the next byte 257 - 253 = 4 times. If the reader skipped only what it had
    // buffered, it would land in the zeros instead of here.
    data.u8(0xFD).u8(99);                          // row 1: a run of four
    Layer layer = patternLayer(0, 0, 2, 4, {0}, 1);
    // Overrides what the file stores but not the layer's plane. The model reads planes, so the
    // expected bytes of this layer are written out below.
    layer.rawChannelData[0] = data.bytes;
    Layer after = patternLayer(0, 0, 2, 3, {0}, 1, 1, 2);
    PsdSpec spec = document(1, 8, 1, {layer, after});
    psdtest::TempFile file(psdtest::buildPsd(spec));
    psdtest::LedgerGuard ledger;
    LayerOutcome got = loadLayer(file.path(), 0, 4, 2, 8);
    ASSERT_EQ(got.status, FLT_SUCCESS);
    ASSERT_EQ(got.log.rows.size(), 2u);
    EXPECT_EQ(Bytes(got.log.rows[0].bytes.begin(), got.log.rows[0].bytes.begin() + 4), (Bytes{10, 20, 30, 40}));
    EXPECT_EQ(Bytes(got.log.rows[1].bytes.begin(), got.log.rows[1].bytes.begin() + 4), (Bytes{99, 99, 99, 99}));
    // The walk past layer 0 has to add the full 600 as well; stopping at the buffer's size would
    // miss this layer's start.
    LayerOutcome next = loadLayer(file.path(), 1, 3, 2, 8);
    ASSERT_EQ(next.status, FLT_SUCCESS);
    EXPECT_EQ(rowBytes(next.log), expectedLayerRows(spec, 1));
}

struct RefusalCase {
    // Does two jobs: it labels the test and tells refusedDocument which defect to introduce.
    const char *name;
    int32_t status;
};

class LayerRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Files each of whose layer 1 (or the walk to it) is refused with the status.
PsdSpec refusedDocument(const std::string &name) {
    Layer first = patternLayer(0, 0, 3, 4, {-1, 0, 1, 2}, 1);
    Layer second = patternLayer(0, 0, 3, 4, {-1, 0, 1, 2}, 1, 1, 2);
    second.blendKey = "mul ";
    second.opacity = 77;
    second.clipping = 1;
    PsdSpec spec = document(3, 8, 3, {first, second});
    // A channel the walk cannot decode is passed by its stored length only when
    // that can be the channel's: at least its compression word, inside the section.
    if (name == "earlier_zip_length_past_section")
        spec.layers[0].channels[2].compression = 2, spec.layers[0].channels[2].lengthOverride = 100000;
    if (name == "earlier_zip_length_below_2")
        spec.layers[0].channels[2].compression = 3, spec.layers[0].channels[2].lengthOverride = 1;
    if (name == "chosen_compression_2") spec.layers[1].channels[3].compression = 2;
    if (name == "chosen_compression_3") spec.layers[1].channels[0].compression = 3;
    if (name == "bitmap_mode") spec.mode = 0, spec.depth = 1, spec.channels = 1;
    if (name == "indexed_mode") spec.mode = 2, spec.channels = 1, spec.colorModeData.assign(768, 1);
    if (name == "depth_32") spec.depth = 32;
    if (name == "inverted_rectangle") spec.layers[1].top = 9, spec.layers[1].bottom = 5;
    return spec;
}

TEST_P(LayerRefusal, GivesTheStatusAndReleasesEverything) {
    psdtest::LedgerGuard ledger;
    const RefusalCase &c = GetParam();
    // Size and depth match the sound layer, so the refusal can come only from the defect in the
    // file.
    LayerOutcome got = loadLayer(psdtest::buildPsd(refusedDocument(c.name)), 1, 4, 3, 24);
    EXPECT_EQ(got.status, c.status);
    EXPECT_TRUE(got.log.rows.empty());
    EXPECT_EQ(got.info.left, -12345);  // placement is written on success only
    // Every refusal comes after the layer's blend data was read.
    EXPECT_EQ(std::string(got.info.blendModeKey, 4), "mul ");
    EXPECT_EQ(got.info.opacity, 77);
    EXPECT_EQ(got.info.clipping, 1);
}

INSTANTIATE_TEST_SUITE_P(Layers, LayerRefusal,
                         ::testing::Values(RefusalCase{"earlier_zip_length_past_section", FLT_INVALID_FORMAT},
                                           RefusalCase{"earlier_zip_length_below_2", FLT_INVALID_FORMAT},
                                           RefusalCase{"chosen_compression_2", FLT_UNSUPPORTED_COMPRESSION},
                                           RefusalCase{"chosen_compression_3", FLT_UNSUPPORTED_COMPRESSION},
                                           RefusalCase{"bitmap_mode", FLT_INVALID_FORMAT},
                                           RefusalCase{"indexed_mode", FLT_INVALID_FORMAT},
                                           RefusalCase{"depth_32", FLT_UNSUPPORTED_BITS_PER_PIXEL},
                                           RefusalCase{"inverted_rectangle", FLT_INVALID_FORMAT}),
                         [](const auto &param) { return std::string(param.param.name); });

// Offset of the layer and mask section's length in a file without colour
// mode data or resources.
constexpr size_t kLayerSectionLength = 26 + 4 + 4;

// Files cut short inside the channel data, whose layer and mask section ends
// at the cut (the composite's compression word follows it): whichever part is
// cut, the load is a short read, before any plane is made for the data.
TEST(LayerTruncation, CutChannelDataIsAShortRead) {
    Layer first = patternLayer(0, 0, 40, 50, {-1, 0}, 1);
    Layer second = patternLayer(0, 0, 40, 50, {-1, 0}, 1, 1, 3);
    Layer rawLayer = patternLayer(0, 0, 40, 50, {-1, 0}, 0, 1, 4);
    const PsdSpec packed = document(1, 8, 1, {first, second});
    const PsdSpec raw = document(1, 8, 1, {first, rawLayer});
    const auto packedAt = psdtest::layerChannelOffsets(packed), rawAt = psdtest::layerChannelOffsets(raw);
    struct Case {
        const char *what;
        const PsdSpec &spec;
        size_t keep;  // bytes kept from the start of the file
        uint16_t composite = 0;  // the composite's compression word, after the cut
    } cases[] = {
        {"count table of the chosen layer", packed, packedAt[1][0] + 2 + 10},
        {"count table of an earlier layer", packed, packedAt[0][1] + 2 + 10},
        {"packed bytes", packed, packedAt[1][1] + 2 + 80 + 30},
        {"compression word", packed, packedAt[1][1] + 1},
        // Not read as the channel's, though it says ZIP.
        {"the whole channel, composite ZIP", packed, packedAt[1][1], 2},
        {"raw row", raw, rawAt[1][1] + 2 + 50 * 20 + 10},
    };
    for (const Case &c : cases) {
        psdtest::LedgerGuard ledger;
        psdtest::ByteWriter file{psdtest::buildPsd(c.spec)};
        file.bytes.resize(c.keep);
        file.patchBe32(kLayerSectionLength, static_cast<uint32_t>(c.keep - kLayerSectionLength - 4));
        file.be16(c.composite);
        LayerOutcome got = loadLayer(file.bytes, 1, 50, 40, 8);
        EXPECT_EQ(got.status, FLT_READ_FAILED) << c.what;
        EXPECT_TRUE(got.log.rows.empty()) << c.what;
        // The blend data was read before the channel data failed.
        EXPECT_EQ(std::string(got.info.blendModeKey, 4), "norm") << c.what;
    }
}

}  // namespace
