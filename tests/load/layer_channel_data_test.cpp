// A layer's channel data against what the file can hold: the walk passes
// channels it cannot decode (ZIP) by their stored lengths, channel data that
// cannot lie inside the layer and mask section is refused before any plane
// is made, a coded row that runs out of bytes ends the load, and channels no
// merge takes get no plane. With the shared inputs that showed each.
#include <gtest/gtest.h>

#include "host/host_ledger.h"
#include "layer_harness.h"
#include "support/host_checks.h"

namespace {

using namespace loadtest;
using psdtest::Bytes;
using psdtest::ByteWriter;
using psdtest::Layer;
using psdtest::PsdSpec;

PsdSpec rgbDocument(std::vector<Layer> layers) {
    PsdSpec spec;
    spec.mode = 3;
    spec.channels = 3;
    spec.width = 64;
    spec.height = 48;
    spec.layers = std::move(layers);
    return spec;
}

// Caps on live memory for one test, restored after it.
class LiveCap {
public:
    explicit LiveCap(uint64_t maxLiveBytes) {
        hostLimitsGet(&saved_);
        HostLimits cap{0, maxLiveBytes};
        hostLimitsSet(&cap);
    }
    ~LiveCap() { hostLimitsSet(&saved_); }
    LiveCap(const LiveCap &) = delete;
    LiveCap &operator=(const LiveCap &) = delete;
private:
    HostLimits saved_{};
};

// Channels stored ZIP-compressed: bytes the filter never decodes, of varied lengths.
Layer zipLayer(uint16_t compression, unsigned seed) {
    Layer layer = patternLayer(2, 3, 9, 12, {-1, 0, 1, 2}, compression);
    for (size_t c = 0; c < layer.channels.size(); ++c) {
        Bytes deflated(7 + 13 * c + seed, 0);
        for (size_t i = 0; i < deflated.size(); ++i) deflated[i] = static_cast<uint8_t>(0x78 + 31 * i + seed);
        layer.channels[c].plane = deflated;
    }
    return layer;
}

uint64_t sectionEndOf(const Bytes &file) {
    // Without colour mode data or resources the section's length lies at 34.
    const uint32_t length = uint32_t{file[34]} << 24 | uint32_t{file[35]} << 16 | uint32_t{file[36]} << 8 | file[37];
    return 34 + 4 + uint64_t{length};
}

TEST(LayerWalk, PassesZipChannelsByTheirStoredLength) {
    Layer masked = zipLayer(2, 5);
    masked.hasMask = true;
    masked.maskRect = {0, 0, 30, 40};  // larger than the layer: its length, not its size, counts
    masked.channels.push_back({-2, Bytes(11, 0x9c), 2, std::nullopt});
    const PsdSpec spec = rgbDocument({zipLayer(2, 1), zipLayer(3, 2), masked,
                                      patternLayer(1, 1, 6, 9, {-1, 0, 1, 2}, 1, 1, 3),
                                      patternLayer(0, 4, 7, 8, {0, 1, 2, -1}, 0, 1, 4)});
    psdtest::TempFile file(psdtest::buildPsd(spec));
    for (size_t i = 0; i < spec.layers.size(); ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        psdtest::LedgerGuard ledger;
        const Layer &l = spec.layers[i];
        LayerOutcome got = loadLayer(file.path(), static_cast<int32_t>(i), l.right - l.left, l.bottom - l.top, 24);
        if (i < 3) {
            EXPECT_EQ(got.status, FLT_UNSUPPORTED_COMPRESSION);
            EXPECT_TRUE(got.log.rows.empty());
            continue;
        }
        ASSERT_EQ(got.status, FLT_SUCCESS);
        EXPECT_EQ(rowBytes(got.log), expectedLayerRows(spec, i));
        EXPECT_EQ(got.transparencyRows, expectedTransparency(spec, i));
    }
}

// The stored length of a ZIP channel may reach the section's last byte, not past it.
TEST(LayerWalk, ZipChannelMustEndInsideTheSection) {
    for (uint32_t beyond : {0u, 1u}) {
        psdtest::LedgerGuard ledger;
        PsdSpec spec = rgbDocument({zipLayer(2, 1), patternLayer(0, 0, 3, 4, {}, 0)});
        const Bytes sound = psdtest::buildPsd(spec);
        const size_t start = psdtest::layerChannelOffsets(spec)[0].back();
        spec.layers[0].channels.back().lengthOverride = static_cast<uint32_t>(sectionEndOf(sound) - start + beyond);
        LayerOutcome got = loadLayer(psdtest::buildPsd(spec), 1, 4, 3, 24);
        EXPECT_EQ(got.status, beyond == 0 ? FLT_SUCCESS : FLT_INVALID_FORMAT) << beyond;
    }
}

// A 2048 x 2048 layer's planes take 4 MB each; under a 2 MB cap making even
// one fails. Channel data the section cannot hold is refused first.
TEST(LayerChannelCheck, DataTheSectionCannotHoldIsRefusedBeforeAnyPlane) {
    constexpr int32_t side = 2048;
    Bytes flatRow = psdtest::packBits(Bytes(side, 0x40));
    auto runLength = [&](const std::vector<uint32_t> &counts, const Bytes &rows) {
        ByteWriter w;
        for (uint32_t n : counts) w.be16(n);
        return w.append(rows).bytes;
    };
    auto soundChannel = [&] {
        std::vector<uint32_t> counts(side, static_cast<uint32_t>(flatRow.size()));
        Bytes rows;
        for (int32_t y = 0; y < side; ++y) rows.insert(rows.end(), flatRow.begin(), flatRow.end());
        return runLength(counts, rows);
    };
    struct Case {
        const char *what;
        size_t position;   // channel given the data below
        uint16_t compression;
        Bytes data;        // after the compression word
        std::optional<uint32_t> length;  // stored length instead of the data's
        int32_t status;
    } cases[] = {
        {"sound data: the cap refuses the planes", 1, 1, soundChannel(), std::nullopt, FLT_NO_MEMORY},
        {"raw plane cut short", 0, 0, Bytes(side * 100, 7), std::nullopt, FLT_READ_FAILED},
        {"raw plane cut short after a sound channel", 2, 0, Bytes(side * 100, 7), std::nullopt, FLT_READ_FAILED},
        {"count table cut short", 3, 1, Bytes(4000, 0), std::nullopt, FLT_READ_FAILED},
        {"counts beyond the data", 1, 1, runLength(std::vector<uint32_t>(side, 200), Bytes(9000, 0x81)),
         std::nullopt, FLT_READ_FAILED},
        {"every count 0", 0, 1, runLength(std::vector<uint32_t>(side, 0), {}), std::nullopt, FLT_READ_FAILED},
        {"counts too small for the rows", 1, 1, runLength(std::vector<uint32_t>(side, 2), Bytes(2 * side, 0x81)),
         std::nullopt, FLT_READ_FAILED},
        {"stored length past the section", 1, 1, soundChannel(), 50000000u, FLT_READ_FAILED},
    };
    for (const Case &c : cases) {
        Layer layer = patternLayer(0, 0, side, side, {-1, 0, 1, 2}, 1);
        for (size_t p = 0; p < layer.channels.size(); ++p) layer.rawChannelData[p] = soundChannel();
        layer.channels[c.position].compression = c.compression;
        layer.rawChannelData[c.position] = c.data;
        layer.channels[c.position].lengthOverride = c.length;
        const Bytes file = psdtest::buildPsd(rgbDocument({layer}));
        LiveCap cap(2u << 20);
        psdtest::LedgerGuard ledger;
        LayerOutcome got = loadLayer(file, 0, side, side, 24);
        EXPECT_EQ(got.status, c.status) << c.what;
        EXPECT_TRUE(got.log.rows.empty()) << c.what;
    }
}

// Rows a count lets through the check but whose bytes still run out: the load
// ends as a short read, also in a channel no merge takes (the mask).
TEST(LayerCodedRows, RowThatRunsOutEndsTheLoad) {
    struct Case {
        const char *what;
        int16_t id;
        Bytes row1;  // coded second row of six samples
        int32_t status;
    } cases[] = {
        {"literal cut short", 0, {5, 1, 2}, FLT_READ_FAILED},
        {"run of 4 of 6", -1, {0xFD, 9}, FLT_READ_FAILED},
        {"mask row cut short", -2, {4, 1, 2, 3, 4, 5}, FLT_READ_FAILED},
        {"surplus after a whole row", 1, {0xFB, 9, 3, 3, 3}, FLT_SUCCESS},
    };
    for (const Case &c : cases) {
        psdtest::LedgerGuard ledger;
        Layer layer = patternLayer(0, 0, 3, 6, {-1, 0, 1, 2, -2}, 1);
        layer.hasMask = true;
        layer.maskRect = {0, 0, 3, 6};
        fillPatternPlanes(layer);
        const size_t position = c.id == -2 ? 4 : static_cast<size_t>(c.id + 1);
        ByteWriter data;
        data.be16(2).be16(static_cast<uint32_t>(c.row1.size())).be16(2);
        data.u8(0xFB).u8(7).append(c.row1).u8(0xFB).u8(8);
        layer.rawChannelData[position] = data.bytes;
        LayerOutcome got = loadLayer(psdtest::buildPsd(rgbDocument({layer})), 0, 6, 3, 24);
        EXPECT_EQ(got.status, c.status) << c.what;
        EXPECT_EQ(got.log.rows.size(), c.status == FLT_SUCCESS ? 3u : 0u) << c.what;
    }
}

// Three colour planes of 1 MB and eight channels no merge takes: within a
// cap that holds the image and its planes but not eight more, the layer loads.
TEST(LayerPlanes, ChannelsNoMergeTakesGetNoPlane) {
    constexpr int32_t side = 1000;
    Layer layer = patternLayer(0, 0, side, side, {3, 0, 4, 1, 5, 2, 6, -2, 7, 8}, 1);
    const PsdSpec spec = rgbDocument({layer});
    const Bytes file = psdtest::buildPsd(spec);
    const std::vector<Bytes> want = expectedLayerRows(spec, 0);
    LiveCap cap(8u << 20);
    psdtest::LedgerGuard ledger;
    LayerOutcome got = loadLayer(file, 0, side, side, 24);
    ASSERT_EQ(got.status, FLT_SUCCESS);
    EXPECT_EQ(rowBytes(got.log), want);
}

// The inputs that showed the faults, as they were found.
TEST(LayerInputs, SmallFilesThatClaimHugePlanesAreRefusedBeforeAnyPlane) {
    struct Case {
        const char *file;
        int32_t side;
    } cases[] = {
        {"hostile/planes-before-data.psd", 16000},  // eight raw channels, no data
        {"hostile/zero-count-rows.psd", 15000},     // every row's count 0
        {"hostile/layer-over-2gib-plane.psd", 46341},  // planes just over 2 GiB, no data
    };
    for (const Case &c : cases) {
        const Bytes file = fixtureBytes(c.file);
        ASSERT_FALSE(file.empty()) << c.file;
        // Without caps nothing would stop a plane; with a small one, any plane fails.
        for (uint64_t live : {uint64_t{0}, uint64_t{1} << 20}) {
            LiveCap cap(live);
            psdtest::LedgerGuard ledger;
            LayerOutcome got = loadLayer(file, 0, c.side, c.side, 24);
            EXPECT_EQ(got.status, FLT_READ_FAILED) << c.file << " live cap " << live;
            EXPECT_TRUE(got.log.rows.empty()) << c.file;
        }
    }
}

// psd-tools' output with layer 1 ZIP among run-length layers: layer 1 is
// refused as ZIP, every other layer loads with the pixels its channel data
// holds (read here by the stored lengths, which the filter's walk does not use).
TEST(LayerInputs, LayersAfterAZipLayerLoad) {
    const Bytes file = fixtureBytes("real-world/pt_zip_layer1.psd");
    ASSERT_FALSE(file.empty());
    auto be16 = [&](size_t at) { return uint32_t{file[at]} << 8 | file[at + 1]; };
    auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
    auto s32 = [&](size_t at) { return static_cast<int32_t>(be32(at)); };
    const size_t section = 26 + 4 + be32(26) + 4 + be32(26 + 4 + be32(26));
    const uint32_t count = be16(section + 8);
    ASSERT_EQ(count, 10u);
    struct Record {
        int32_t top, left, bottom, right;
        std::vector<std::pair<int16_t, uint32_t>> channels;
    };
    std::vector<Record> records;
    size_t at = section + 10;
    for (uint32_t i = 0; i < count; ++i) {
        Record r{s32(at), s32(at + 4), s32(at + 8), s32(at + 12), {}};
        const uint32_t n = be16(at + 16);
        for (uint32_t c = 0; c < n; ++c)
            r.channels.emplace_back(static_cast<int16_t>(be16(at + 18 + 6 * c)), be32(at + 20 + 6 * c));
        const size_t extra = at + 18 + 6 * n + 12;
        at = extra + 4 + be32(extra);
        records.push_back(r);
    }
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        const Record &r = records[i];
        const size_t start = at;
        for (const auto &channel : r.channels) at += channel.second;
        const int32_t width = r.right - r.left, height = r.bottom - r.top;
        psdtest::LedgerGuard ledger;
        LayerOutcome got = loadLayer(file, static_cast<int32_t>(i), width, height, 24);
        if (i == 1) {
            EXPECT_EQ(got.status, FLT_UNSUPPORTED_COMPRESSION);
            continue;
        }
        ASSERT_EQ(got.status, FLT_SUCCESS);
        if (width == 0 || height == 0) continue;
        // Each run-length channel: its counts, then PackBits rows.
        std::vector<Bytes> want(static_cast<size_t>(height), Bytes(static_cast<size_t>(paddedRowBytes(width, 24)), 0));
        Bytes alpha;
        size_t channelAt = start;
        for (const auto &[id, length] : r.channels) {
            ASSERT_EQ(be16(channelAt), 1u);
            if (id < -1) {  // the mask has a rectangle of its own and is not delivered
                channelAt += length;
                continue;
            }
            size_t coded = channelAt + 2 + 2 * static_cast<size_t>(height);
            for (int32_t y = 0; y < height; ++y) {
                Bytes row;
                for (size_t p = coded; row.size() < static_cast<size_t>(width);) {
                    const uint32_t h = file[p++];
                    if (h < 128) {
                        row.insert(row.end(), file.begin() + static_cast<std::ptrdiff_t>(p),
                                   file.begin() + static_cast<std::ptrdiff_t>(p + h + 1));
                        p += h + 1;
                    } else {
                        row.insert(row.end(), 257 - h, file[p++]);
                    }
                }
                coded += be16(channelAt + 2 + 2 * static_cast<size_t>(y));
                for (int32_t x = 0; x < width && id >= 0 && id <= 2; ++x)
                    want[static_cast<size_t>(y)][3 * static_cast<size_t>(x) + static_cast<size_t>(id)] = row[static_cast<size_t>(x)];
                if (id == -1) alpha.insert(alpha.end(), row.begin(), row.begin() + width);
            }
            channelAt += length;
        }
        EXPECT_EQ(rowBytes(got.log), want);
        ASSERT_EQ(got.transparencyRows.size(), alpha.empty() ? 0u : static_cast<size_t>(height));
        if (alpha.empty()) continue;
        for (int32_t y = 0; y < height; ++y)
            EXPECT_EQ(got.transparencyRows[static_cast<size_t>(y)],
                      Bytes(alpha.begin() + y * width, alpha.begin() + (y + 1) * width));
    }
}

// ImageMagick's default layered output: every layer ZIP, each refused as ZIP
// (the walk passes the earlier ones), none as a damaged file.
TEST(LayerInputs, EveryLayerOfAZipFileIsRefusedAsZip) {
    const Bytes file = fixtureBytes("real-world/im_layers.psd");
    ASSERT_FALSE(file.empty());
    const int32_t sizes[4][2] = {{160, 120}, {60, 40}, {50, 50}, {40, 30}};
    for (int32_t i = 0; i < 4; ++i) {
        psdtest::LedgerGuard ledger;
        LayerOutcome got = loadLayer(file, i, sizes[i][0], sizes[i][1], 24);
        EXPECT_EQ(got.status, FLT_UNSUPPORTED_COMPRESSION) << "layer " << i;
    }
}

}  // namespace
