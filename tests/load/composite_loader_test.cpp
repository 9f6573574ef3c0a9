// fltLoad's common steps and composite path: checks and their order, the walk
// to the image data, the bitmap's description, row flags, statuses and what is
// released on each return.
#include <gtest/gtest.h>

#include <cstring>

#include "host/host_ledger.h"
#include "load_harness.h"
#include "support/host_checks.h"

namespace {

using namespace loadtest;
using psdtest::Bytes;
using psdtest::PsdSpec;

// The pattern planes are built last because patternPlanes works from the fields already set in the
// spec. A test that changes a field afterwards, such as depth, has to build the planes again.
PsdSpec greySpec(uint32_t width, uint32_t height, uint16_t compression = 1) {
    PsdSpec spec;
    spec.mode = 1;
    spec.channels = 1;
    spec.width = width;
    spec.height = height;
    spec.compression = compression;
    spec.planes = patternPlanes(spec, 1);
    return spec;
}

// More than 3 channels gives an RGB file with extra planes; the dropped-channel test asks for 5.
// The channel count goes both into the header field and to patternPlanes, so the two agree.
PsdSpec rgbSpec(uint32_t width, uint32_t height, uint16_t compression, int16_t channels = 3) {
    PsdSpec spec;
    spec.mode = 3;
    spec.channels = channels;
    spec.width = width;
    spec.height = height;
    spec.compression = compression;
    spec.planes = patternPlanes(spec, channels);
    return spec;
}

// A bitmap whose storage the host allocated: fltLoad's closing hostBitmapFree
// gives it back, which the ledger then shows.
struct AllocatedBitmap {
    HostBitmap bitmap{};
    AllocatedBitmap(int32_t width, int32_t height, int32_t bitsPerPixel) {
        // EXPECT rather than ASSERT, since a fatal gtest assertion returns from its function and
        // cannot be used in a constructor. A failed set-up is therefore reported, but the test
        // body still runs.
        EXPECT_EQ(hostBitmapInit(&bitmap, width, height, bitsPerPixel), HOST_OK);
        EXPECT_EQ(hostBitmapAllocate(&bitmap, 1), HOST_OK);
    }
    // Runs also after fltLoad has freed the storage, so this is often the second free of the same
    // bitmap. Tests declare the ledger guard before this object; destruction goes in reverse
    // order, so the storage is given back before the guard ends.
    ~AllocatedBitmap() { hostBitmapFree(&bitmap); }
    // Reads the flag in the caller's own struct, so it only tells something when the load was
    // given this very bitmap and not a copy.
    bool released() const { return (bitmap.flags & HOST_BITMAP_ALLOCATED) == 0; }
};

TEST(FltLoadRows, FlagsMarkTheFirstAndLastRow) {
    // Entry height - 1 lists the flags for that height. Every row carries 3, the first adds 4 and
    // the last adds 8: with two rows 3+4=7 and 3+8=11, and a single row is both first and last,
    // 3+4+8=15.
    const std::vector<std::vector<int32_t>> expected = {{15}, {7, 11}, {7, 3, 11}, {7, 3, 3, 11}};
    for (uint32_t height = 1; height <= 4; ++height) {
        psdtest::LedgerGuard ledger;
        HostBitmap bitmap = describedBitmap(6, static_cast<int32_t>(height), 8);
        LoadOutcome out = loadFile(psdtest::buildPsd(greySpec(6, height)), bitmap);
        ASSERT_EQ(out.status, FLT_SUCCESS);
        std::vector<int32_t> flags;
        for (const auto &r : out.log.rows) flags.push_back(r.flags);
        EXPECT_EQ(flags, expected[height - 1]) << height << " rows";
        EXPECT_FALSE(out.log.wrongArguments);
    }
}

TEST(FltLoadRows, RefusedRowEndsTheLoadWithTheCallbacksValue) {
    psdtest::LedgerGuard ledger;
    psdtest::TempFile file(psdtest::buildPsd(greySpec(8, 10)));
    AllocatedBitmap target(8, 10, 8);
    RowLog log;
    // Row indexes start at 0 and the log keeps the refused row too, so refusing index 4 leaves
    // five logged rows, 0 to 4. The other five of the file's ten must not arrive after the
    // refusal.
    log.refuseAt = 4;
    // The callback's value has to come back from fltLoad unchanged, not translated into one of the
    // FLT statuses.
    log.refusal = -2;
    LoadRequest request = loadRequest(file.path(), target.bitmap, log);
    EXPECT_EQ(fltLoad(&request), -2);
    ASSERT_EQ(log.rows.size(), 5u);
    EXPECT_EQ(log.rows.back().index, 4);
    EXPECT_TRUE(target.released());
}

TEST(FltLoadRows, SuccessStillFreesTheBitmap) {
    psdtest::LedgerGuard ledger;
    psdtest::TempFile file(psdtest::buildPsd(greySpec(8, 3)));
    AllocatedBitmap target(8, 3, 8);
    RowLog log;
    LoadRequest request = loadRequest(file.path(), target.bitmap, log);
    EXPECT_EQ(fltLoad(&request), FLT_SUCCESS);
    EXPECT_EQ(log.rows.size(), 3u);
    EXPECT_TRUE(target.released());
}

TEST(FltLoadRows, RunLengthFileCutInsideRow50DeliversRows0To49) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec = greySpec(64, 100);
    Bytes file = psdtest::buildPsd(spec);
    // Coded rows follow the 100 counts; cut halfway into row 50's bytes.
    size_t table = psdtest::imageDataOffset(spec) + 2;
    // One channel of 100 rows has 100 big-endian 16-bit counts, 200 bytes, so row 0's coded bytes
    // start at table + 200. Adding counts 0 to 49 then gives the start of row 50.
    size_t at = table + 200;
    for (int y = 0; y < 50; ++y) at += (file[table + 2 * y] << 8) | file[table + 2 * y + 1];
    // Row 50's count is entry 50 of the table, at byte 2 * 50 = 100.
    size_t row50 = (file[table + 100] << 8) | file[table + 101];
    file.resize(at + row50 / 2);
    HostBitmap bitmap = describedBitmap(64, 100, 8);
    LoadOutcome out = loadFile(file, bitmap);
    EXPECT_EQ(out.status, FLT_READ_FAILED);
    ASSERT_EQ(out.log.rows.size(), 50u);
    std::vector<Bytes> expected = expectedRows(spec, 8);
    expected.resize(50);
    EXPECT_EQ(rowBytes(out.log), expected);
}

TEST(FltLoadRows, RawFileWhoseLastChannelIsCutDeliversTheCompleteRows) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec = rgbSpec(10, 6, 0);
    Bytes file = psdtest::buildPsd(spec);
    // Raw channels lie one after the other, so the last 60 bytes are blue. Cutting 24 leaves 36:
    // rows 0 to 2 take 30 and row 3 has only 6 of its 10 bytes. Red and green are whole, yet row 3
    // may not be delivered without its blue part.
    file.resize(file.size() - 10 * 2 - 4);  // the blue channel ends inside its row 3
    HostBitmap bitmap = describedBitmap(10, 6, 24);
    LoadOutcome out = loadFile(file, bitmap);
    EXPECT_EQ(out.status, FLT_READ_FAILED);
    std::vector<Bytes> expected = expectedRows(spec, 24);
    expected.resize(3);
    EXPECT_EQ(rowBytes(out.log), expected);
}

TEST(FltLoadRows, AnyNonZeroCompressionWordMeansRunLength) {
    // The words catch narrower tests: 0x100 has a zero low byte, and 0xFFFF is -1 when read as a
    // signed 16-bit value, so neither a low-byte check nor "greater than zero" would accept them
    // all.
    for (uint16_t word : {1, 2, 3, 0x100, 0xFFFF}) {
        psdtest::LedgerGuard ledger;
        PsdSpec spec = rgbSpec(9, 4, word);
        HostBitmap bitmap = describedBitmap(9, 4, 24);
        LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
        EXPECT_EQ(out.status, FLT_SUCCESS) << word;
        EXPECT_EQ(rowBytes(out.log), expectedRows(spec, 24)) << word;
    }
}

TEST(FltLoadRows, DroppedChannelsCountInTheTableButAreNeverRead) {
    psdtest::LedgerGuard ledger;
    // Five stored channels and a 32-bit destination: channel 4 has no place in the pixel. Its 5
    // counts still belong to the table of 25, so channel 0's data starts 50 bytes in; counting
    // only four channels would start it 10 bytes early.
    PsdSpec spec = rgbSpec(12, 5, 1, 5);
    // Channel 4's counts claim rows far past the end of the file: they must not matter.
    Bytes data = psdtest::runLengthImageData(spec);
    for (uint32_t y = 0; y < spec.height; ++y) {
        // The data begins directly with the counts, two bytes each, channel after channel. Channel
        // 4, row y is entry 4 * 5 + y, so the first changed byte is 40. Each of these counts
        // becomes 65535.
        data[2 * (4 * spec.height + y)] = 0xFF;
        data[2 * (4 * spec.height + y) + 1] = 0xFF;
    }
    spec.rawImageData = data;
    HostBitmap bitmap = describedBitmap(12, 5, 32);
    LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
    EXPECT_EQ(out.status, FLT_SUCCESS);
    EXPECT_EQ(rowBytes(out.log), expectedRows(spec, 32));
}

TEST(FltLoadRows, CountsAbove32767AreUnsigned) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec = rgbSpec(40000, 2, 1);
    // Noise has hardly any runs, so a coded row stays about as long as its 40000 pixels. A fixed
    // seed gives the same planes in each run. Read as signed 16 bits, a count of 40000 would be
    // -25536 and move the following positions backwards.
    uint32_t noise = 12345;
    for (auto &plane : spec.planes)
        for (auto &b : plane) b = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 23);
    // Coded here only to check that the first count really exceeds 32767; without that the test
    // would pass while proving nothing. The file itself is built from the same planes below.
    Bytes data = psdtest::runLengthImageData(spec);
    ASSERT_GT((data[0] << 8) | data[1], 32767);
    HostBitmap bitmap = describedBitmap(40000, 2, 24);
    LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
    EXPECT_EQ(out.status, FLT_SUCCESS);
    EXPECT_TRUE(rowBytes(out.log) == expectedRows(spec, 24));
}

TEST(FltLoadRows, NoRowsAskedStillScansTheStartPositions) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec = rgbSpec(5, 4, 1);
    // The destination has 0 rows while the file has 4, so the row loop has nothing to do and the
    // status depends on the steps before it.
    HostBitmap bitmap = describedBitmap(5, 0, 24);
    LoadOutcome whole = loadFile(psdtest::buildPsd(spec), bitmap);
    EXPECT_EQ(whole.status, FLT_SUCCESS);
    EXPECT_TRUE(whole.log.rows.empty());
    // Cut inside the green channel's counts, which the scan reads.
    Bytes cut = psdtest::buildPsd(spec);
    // After the compression word, red's 4 counts take 8 bytes; 3 more bytes keep green's first
    // count and half of its second. The load must fail although no row was asked for, since the
    // channel starts are found by adding up the counts.
    cut.resize(psdtest::imageDataOffset(spec) + 2 + 2 * 4 + 3);
    LoadOutcome scanned = loadFile(cut, bitmap);
    EXPECT_EQ(scanned.status, FLT_READ_FAILED);
    EXPECT_TRUE(scanned.log.rows.empty());
}

// Palette, colour count and range fields by colour mode and depth.
struct DescriptionCase {
    const char *name;
    int16_t mode;
    int16_t depth;
    int32_t bitsPerPixel;
    // 0 means that no palette may be written; the test then looks for its fill byte still in
    // place.
    int32_t colorCount;
    bool greyPalette;
    // True where the load must set the low and high bit and value fields. In the other modes they
    // have to keep what the caller put there.
    bool rangeFields;
};

class FltLoadDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(FltLoadDescription, DescribesTheRows) {
    psdtest::LedgerGuard ledger;
    const DescriptionCase &c = GetParam();
    const int16_t channels = c.mode == 3 ? 3 : (c.mode == 4 ? 4 : 1);
    PsdSpec spec = psdtest::headerSpec({c.mode, c.depth, channels, 4, 2});
    // An indexed file needs its full table of 768 bytes: 256 reds, then 256 greens, then 256
    // blues.
    if (c.mode == 2) {
        spec.colorModeData.resize(768);
        for (size_t i = 0; i < 768; ++i) spec.colorModeData[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    spec.planes = patternPlanes(spec, spec.channels);
    HostBitmap bitmap = describedBitmap(4, 2, c.bitsPerPixel);
    // Start values that no expected result equals: a field the load sets must lose its value, and
    // one it must leave alone still shows it. Without them, a skipped assignment could not be told
    // from a correct one.
    bitmap.colorCount = 99;
    bitmap.orientation = 2;
    bitmap.orientationFlags = 5;
    bitmap.lowBit = bitmap.highBit = bitmap.lowValue = bitmap.highValue = -1;
    std::memset(bitmap.palette, 0xCC, sizeof bitmap.palette);
    LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap);
    ASSERT_EQ(out.status, FLT_SUCCESS);
    EXPECT_EQ(bitmap.colorCount, c.colorCount);
    EXPECT_EQ(bitmap.orientation, 0);
    EXPECT_EQ(bitmap.orientationFlags, 0);
    if (c.rangeFields) {
        EXPECT_EQ(bitmap.lowBit, 0);
        EXPECT_EQ(bitmap.highBit, 15);
        EXPECT_EQ(bitmap.lowValue, 0);
        EXPECT_EQ(bitmap.highValue, 65535);
    } else {
        EXPECT_EQ(bitmap.lowBit, -1);
        EXPECT_EQ(bitmap.highValue, -1);
    }
    if (c.greyPalette) {
        EXPECT_EQ(hostBitmapIsGray(&bitmap), 1);
    }
    if (c.mode == 2) {
        for (int i = 0; i < 256; ++i) {
            // The file keeps three separate colour planes, the bitmap four bytes per entry in the
            // order blue, green, red, 0. Entry 1, at palette bytes 4 to 7, thus takes file table
            // bytes 513, 257 and 1.
            const uint8_t *e = bitmap.palette + 4 * i;
            ASSERT_EQ(e[0], spec.colorModeData[512 + i]) << i;  // blue
            ASSERT_EQ(e[1], spec.colorModeData[256 + i]) << i;  // green
            ASSERT_EQ(e[2], spec.colorModeData[i]) << i;        // red
            ASSERT_EQ(e[3], 0) << i;
        }
    }
    if (c.mode == 0) {
        // Entry 0 is white and entry 1 black, because a set bit in a bitmap-mode file is a black
        // pixel.
        EXPECT_EQ(Bytes(bitmap.palette, bitmap.palette + 8), (Bytes{255, 255, 255, 0, 0, 0, 0, 0}));
    }
    if (c.colorCount == 0) {
        EXPECT_EQ(bitmap.palette[0], 0xCC) << "no palette is set";
    }
}

// Only depth 16 grey sets the range fields, and it has no palette. Duotone is described just like
// 8-bit grey, and CMYK like RGB, since its rows are delivered as 24-bit colour.
INSTANTIATE_TEST_SUITE_P(
    Modes, FltLoadDescription,
    ::testing::Values(DescriptionCase{"indexed", 2, 8, 8, 256, false, false},
                      DescriptionCase{"bitmap", 0, 1, 1, 2, false, false},
                      DescriptionCase{"grey8", 1, 8, 8, 256, true, false},
                      DescriptionCase{"duotone8", 8, 8, 8, 256, true, false},
                      DescriptionCase{"grey16", 1, 16, 16, 0, false, true},
                      DescriptionCase{"rgb", 3, 8, 24, 0, false, false},
                      DescriptionCase{"cmyk", 4, 8, 24, 0, false, false}),
    [](const auto &param) { return std::string(param.param.name); });

// The spec has no colour table, so what follows offset 30 is the next sections' bytes. The palette
// is expected to be made of exactly those bytes, even though the file says the table is empty.
TEST(FltLoadDescription, IndexedPaletteIsReadFromOffset30WhateverTheLengthSays) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec;
    spec.mode = 2;
    spec.channels = 1;
    spec.width = 3;
    spec.height = 2;
    psdtest::ImageResource filler;
    filler.id = 4000;
    // The table read covers bytes 30 to 797. 900 bytes of resource data make the file long enough
    // for that read to succeed.
    for (int i = 0; i < 900; ++i) filler.data.push_back(static_cast<uint8_t>(i * 3 + 11));
    spec.resources.push_back(filler);
    spec.planes = patternPlanes(spec, 1);
    Bytes file = psdtest::buildPsd(spec);
    HostBitmap bitmap = describedBitmap(3, 2, 8);
    LoadOutcome out = loadFile(file, bitmap);
    ASSERT_EQ(out.status, FLT_SUCCESS);
    EXPECT_EQ(bitmap.colorCount, 256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(bitmap.palette[4 * i + 0], file[30 + 512 + i]) << i;
        ASSERT_EQ(bitmap.palette[4 * i + 1], file[30 + 256 + i]) << i;
        ASSERT_EQ(bitmap.palette[4 * i + 2], file[30 + i]) << i;
    }
    EXPECT_EQ(rowBytes(out.log), expectedRows(spec, 8));
}

// The same file without the filler ends before byte 798, so the table read falls short. By then
// the image data has been reached, and from there on a failure also frees the bitmap, unlike the
// short files further down.
TEST(FltLoadDescription, IndexedFileTooShortForItsTableFailsAndFreesTheBitmap) {
    psdtest::LedgerGuard ledger;
    PsdSpec spec;
    spec.mode = 2;
    spec.channels = 1;
    spec.width = 3;
    spec.height = 2;
    spec.planes = patternPlanes(spec, 1);
    psdtest::TempFile file(psdtest::buildPsd(spec));
    AllocatedBitmap target(3, 2, 8);
    RowLog log;
    LoadRequest request = loadRequest(file.path(), target.bitmap, log);
    EXPECT_EQ(fltLoad(&request), FLT_READ_FAILED);
    EXPECT_TRUE(log.rows.empty());
    EXPECT_TRUE(target.released());
}

// Checks made before any host operation.
TEST(FltLoadChecks, UnsupportedBitsPerPixelComesFirst) {
    // The request also lacks a file name and a callback. Getting the bits-per-pixel status
    // nevertheless shows that this check comes before those.
    for (int32_t bitsPerPixel : {2, 0, 48, 64, -8, 3}) {
        psdtest::LedgerGuard ledger;
        HostBitmap bitmap = describedBitmap(4, 4, bitsPerPixel, 16);
        HostBitmap before = bitmap;
        LoadRequest request{};
        request.Bitmap = &bitmap;
        // Arming a fault for all operations makes any host call count, so the zero below proves
        // that none was made. It is disarmed before the iteration's guard ends.
        hostFaultArm(HOST_FAULT_ALL, 0, HOST_FAULT_FAIL);
        EXPECT_EQ(fltLoad(&request), FLT_UNSUPPORTED_BITS_PER_PIXEL) << bitsPerPixel;
        EXPECT_EQ(hostFaultCounted(), 0u) << "no host operation, no file opened";
        hostFaultDisarm();
        EXPECT_EQ(std::memcmp(&bitmap, &before, sizeof bitmap), 0);
    }
}

// 32-bit samples are floating point: whatever depth the host asks, their bytes
// are never delivered as levels. The load still closes the file and frees the bitmap.
TEST(FltLoadChecks, ThirtyTwoBitSamplesAreRefused) {
    for (int16_t mode : {int16_t{1}, int16_t{3}}) {
        // Each of these destinations is accepted for other files, so the refusal comes from the
        // file's depth and not from the check at the start of fltLoad.
        for (int32_t bitsPerPixel : {8, 24, 32}) {
            psdtest::LedgerGuard ledger;
            PsdSpec spec = mode == 1 ? greySpec(3, 2, 0) : rgbSpec(3, 2, 0);
            spec.depth = 32;
            // Built again because greySpec and rgbSpec made their planes before the depth was set
            // to 32.
            spec.planes = patternPlanes(spec, spec.channels);
            AllocatedBitmap bitmap(3, 2, bitsPerPixel);
            LoadOutcome out = loadFile(psdtest::buildPsd(spec), bitmap.bitmap);
            EXPECT_EQ(out.status, FLT_UNSUPPORTED_BITS_PER_PIXEL) << mode << " at " << bitsPerPixel;
            EXPECT_TRUE(out.log.rows.empty());
            EXPECT_TRUE(bitmap.released());
        }
    }
}

TEST(FltLoadChecks, NoFileName) {
    psdtest::LedgerGuard ledger;
    // 24 bits per pixel passes the earlier check, so the missing name is the first thing left to
    // refuse.
    HostBitmap bitmap = describedBitmap(4, 4, 24);
    LoadRequest request{};
    request.Bitmap = &bitmap;
    hostFaultArm(HOST_FAULT_ALL, 0, HOST_FAULT_FAIL);
    EXPECT_EQ(fltLoad(&request), FLT_NO_FILE_NAME);
    EXPECT_EQ(hostFaultCounted(), 0u);
    hostFaultDisarm();
}

TEST(FltLoadChecks, NoRequestOrNoBitmap) {
    psdtest::LedgerGuard ledger;
    EXPECT_EQ(fltLoad(nullptr), FLT_INVALID_PARAMETER);
    LoadRequest request{};
    request.FileName = "whatever.psd";
    EXPECT_EQ(fltLoad(&request), FLT_INVALID_PARAMETER);
}

TEST(FltLoadChecks, FileThatCannotBeOpened) {
    psdtest::LedgerGuard ledger;
    psdtest::TempFile missing;  // a name only
    HostBitmap bitmap = describedBitmap(4, 4, 24);
    RowLog log;
    LoadRequest request = loadRequest(missing.path(), bitmap, log);
    EXPECT_EQ(fltLoad(&request), FLT_OPEN_FAILED);
}

// Files that end before the image data: the file is closed, the bitmap untouched.
TEST(FltLoadChecks, ShortFileBeforeTheImageData) {
    PsdSpec spec = greySpec(4, 2);
    const Bytes whole = psdtest::buildPsd(spec);
    const size_t compressionAt = psdtest::imageDataOffset(spec);
    // The lengths end inside the 26-byte header, inside or just before each section length (at 26,
    // 30 and 34), and before or halfway through the 2-byte compression word.
    for (size_t length : {size_t{0}, size_t{20}, size_t{29}, size_t{30}, size_t{33}, size_t{36}, compressionAt,
                          compressionAt + 1}) {
        psdtest::LedgerGuard ledger;
        HostBitmap bitmap = describedBitmap(4, 2, 8);
        // A description would turn these into 256 and 0. The comparison below therefore shows that
        // nothing is written to the bitmap until the compression word has been read.
        bitmap.colorCount = 77;
        bitmap.orientation = 2;
        HostBitmap before = bitmap;
        LoadOutcome out = loadFile(Bytes(whole.begin(), whole.begin() + length), bitmap);
        EXPECT_EQ(out.status, FLT_READ_FAILED) << length << " bytes";
        EXPECT_EQ(std::memcmp(&bitmap, &before, sizeof bitmap), 0) << length << " bytes";
        EXPECT_TRUE(out.log.rows.empty());
    }
}

TEST(FltLoadChecks, SectionLengthsPastTheEndShowAsAShortRead) {
    for (size_t at : {size_t{26}, size_t{30}, size_t{34}}) {
        psdtest::LedgerGuard ledger;
        PsdSpec spec = greySpec(4, 2);
        Bytes file = psdtest::buildPsd(spec);
        // Writes 0x7FFFFFFF, the largest positive signed 32-bit value, over one section length.
        // Added to a position such as 30 it passes the signed 32-bit range, so a wrapped sum could
        // land back inside the file; the load must end as a short read instead.
        for (int i = 0; i < 4; ++i) file[at + i] = i == 0 ? 0x7F : 0xFF;
        HostBitmap bitmap = describedBitmap(4, 2, 8);
        EXPECT_EQ(loadFile(file, bitmap).status, FLT_READ_FAILED) << at;
    }
}

TEST(FltLoadLayer, LayerRequestEndsAfterTheDescription) {
    psdtest::LedgerGuard ledger;
    psdtest::TempFile file(psdtest::buildPsd(greySpec(4, 2)));
    AllocatedBitmap target(4, 2, 8);
    RowLog log;
    LayerInfo layer{};
    layer.size = FLT_LAYER_INFO_SIZE;
    LoadRequest request = loadRequest(file.path(), target.bitmap, log);
    request.Layer = &layer;
    EXPECT_EQ(fltLoad(&request), FLT_INVALID_PARAMETER);
    EXPECT_TRUE(log.rows.empty());
    // 256 is the grey palette's count, so the bitmap was already described when the layer request
    // was refused. The count also survives the closing free.
    EXPECT_EQ(target.bitmap.colorCount, 256);
    EXPECT_TRUE(target.released());
}

TEST(FltLoadRows, RequestWithoutCallbackFailsAtTheFirstRow) {
    psdtest::LedgerGuard ledger;
    psdtest::TempFile file(psdtest::buildPsd(greySpec(4, 2)));
    HostBitmap bitmap = describedBitmap(4, 2, 8);
    RowLog log;
    LoadRequest request = loadRequest(file.path(), bitmap, log);
    // Gives the same status as a missing request or bitmap, but later: requests without a callback
    // in the tests above are first refused for their bits per pixel or missing file name.
    request.RowCallback = nullptr;
    EXPECT_EQ(fltLoad(&request), FLT_INVALID_PARAMETER);
}

}  // namespace
