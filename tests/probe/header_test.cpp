// The probe's header checks, the depth it reports and the fields it leaves
// written when it refuses a file.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "probe_harness.h"
#include "support/host_checks.h"

namespace psdtest {
namespace {

PsdSpec rgb(uint32_t width = 4, uint32_t height = 2) {
    PsdSpec spec;
    spec.width = width;
    spec.height = height;
    return spec;
}

// Takes the spec by value, so one base can be varied case after case without the changes piling
// up.
PsdSpec withHeader(PsdSpec spec, int16_t mode, int16_t depth, int16_t channels) {
    spec.mode = mode;
    spec.depth = depth;
    spec.channels = channels;
    return spec;
}

// The size must not exceed the file's own: resize would then append zeros, and the case would no
// longer test a short file.
Bytes truncated(Bytes file, size_t size) {
    file.resize(size);
    return file;
}

// How far the probe got before it stopped: which fields hold its values.
enum class Written { Nothing, Geometry, Description };

// Starts from the pattern and overlays what the probe had stored by the time it refused. Geometry
// stops at Format, Width and Height, so BitsPerPixel and the remaining fields must still hold the
// pattern; a field written too early fails the comparison just like a wrong value.
ImageFileInfo expectedAfter(Written written, const PsdSpec &spec, int32_t bitsPerPixel) {
    ImageFileInfo info = patternInfo();
    if (written == Written::Nothing) return info;
    if (written == Written::Description) {
        return describedInfo(static_cast<int32_t>(spec.width), static_cast<int32_t>(spec.height), bitsPerPixel);
    }
    info.Format = FLT_FORMAT_PSD;
    info.Width = static_cast<int32_t>(spec.width);
    info.Height = static_cast<int32_t>(spec.height);
    return info;
}

struct RefusalCase {
    std::string name;
    Bytes file;
    int32_t status;
    Written written;
    PsdSpec spec;  // for the fields that were written
    // Used for Written::Description cases only. The default is three channels of 8 bits; the
    // indexed case passes 8.
    int32_t bitsPerPixel = 24;
};

std::vector<RefusalCase> refusalCases() {
    std::vector<RefusalCase> cases;
    PsdSpec base = rgb();
    Bytes good = buildPsd(base);
    cases.push_back({"empty file", {}, FLT_READ_FAILED, Written::Nothing, base});
    cases.push_back({"header of 29 bytes", truncated(good, 29), FLT_READ_FAILED, Written::Nothing, base});
    // Spoils one signature byte at a time, so a check that compared fewer than four bytes would
    // let a case through.
    for (int i = 0; i < 4; ++i) {
        PsdSpec spec = base;
        spec.signature[i] = 'X';
        cases.push_back({"signature " + spec.signature, buildPsd(spec), FLT_INVALID_FORMAT, Written::Nothing, spec});
    }
    // 0x0100 is version 1 with its bytes swapped: stored big-endian as 01 00, it would pass in a
    // reader that took the field as little-endian.
    for (uint16_t version : {0, 2, 0x0100}) {
        PsdSpec spec = base;
        spec.version = version;
        cases.push_back({"version " + std::to_string(version), buildPsd(spec), FLT_INVALID_FORMAT, Written::Nothing,
                         spec});
    }
    for (int16_t mode : {-1, -32768, 5, 6, 7, 8, 9}) {
        PsdSpec spec = withHeader(base, mode, 8, 3);
        cases.push_back({"mode " + std::to_string(mode), buildPsd(spec), FLT_UNSUPPORTED_MODE, Written::Nothing, spec});
    }
    // CMYK is refused only after the geometry has been written.
    for (auto [depth, channels] : {std::pair<int16_t, int16_t>{16, 4}, {1, 4}, {8, 3}, {8, 0}, {16, 5}}) {
        // Mode 4 needs depth 8 and at least four channels. Depth 8 with four channels succeeds in
        // BitsPerPixelByModeDepthAndChannels, while 8 with 3 lacks a channel and 16 with 5 fails
        // on depth despite the extra channel.
        PsdSpec spec = withHeader(base, 4, depth, channels);
        cases.push_back({"CMYK depth " + std::to_string(depth) + " channels " + std::to_string(channels),
                         buildPsd(spec), FLT_UNSUPPORTED_MODE, Written::Geometry, spec});
    }
    // Short sections after the header: the description stays written.
    size_t afterColorMode = 30;
    // Offset 30 is the 26-byte header plus the four-byte length of an empty colour mode section.
    // The cuts then advance by a field or half a field: 32 splits the resource length, 34 ends
    // just after it, and the last two fall before and inside the compression word.
    cases.push_back({"no image resources length", truncated(good, afterColorMode), FLT_READ_FAILED,
                     Written::Description, base});
    cases.push_back({"image resources length cut", truncated(good, afterColorMode + 2), FLT_READ_FAILED,
                     Written::Description, base});
    cases.push_back({"no layer section length", truncated(good, afterColorMode + 4), FLT_READ_FAILED,
                     Written::Description, base});
    cases.push_back({"no compression word", truncated(good, imageDataOffset(base)), FLT_READ_FAILED,
                     Written::Description, base});
    cases.push_back({"compression word cut", truncated(good, imageDataOffset(base) + 1), FLT_READ_FAILED,
                     Written::Description, base});
    // The section announces 768 bytes and 700 remain, yet the description, with 8 bits for the
    // single channel, is expected to be in place.
    PsdSpec indexed = withHeader(base, 2, 8, 1);
    indexed.colorModeData.assign(768, 7);
    cases.push_back({"colour table cut", truncated(buildPsd(indexed), 30 + 700), FLT_READ_FAILED,
                     Written::Description, indexed, 8});
    // Ten of the sixteen section bytes survive the cut. PageCount and LayerCount must keep the
    // pattern here, because describedInfo does not set them.
    PsdSpec layered = base;
    layered.rawLayerSection = Bytes(16, 0);
    cases.push_back({"layer section runs past the end", truncated(buildPsd(layered), 30 + 4 + 4 + 10),
                     FLT_READ_FAILED, Written::Description, layered});
    return cases;
}

TEST(ProbeRefusal, StatusAndFieldsLeftWritten) {
    LedgerGuard ledger;
    for (const auto &c : refusalCases()) {
        ProbeResult result = probeBytes(c.file);
        EXPECT_EQ(result.status, c.status) << c.name;
        expectInfoEqual(result.info, expectedAfter(c.written, c.spec, c.bitsPerPixel), c.name);
    }
}

struct DepthCase {
    int16_t mode, depth, channels;
    int32_t bitsPerPixel;
};

TEST(ProbeDescription, BitsPerPixelByModeDepthAndChannels) {
    // In mode 3 the result is depth times channels, with the 8-bit count capped at four: seven
    // channels still give 32. Mode 4 counts one channel fewer, so 4 gives 24 and 5 or 9 give 32.
    // Mode 1 ignores extra channels and reports one-bit data as 8, whereas mode 0 stays at 1. Mode
    // 2 multiplies, so two 8-bit channels give 16.
    const DepthCase cases[] = {
        {3, 8, 3, 24},  {3, 8, 4, 32},  {3, 8, 7, 32},  {3, 16, 3, 48}, {3, 16, 1, 16}, {3, 8, 1, 8},
        {4, 8, 4, 24},  {4, 8, 5, 32},  {4, 8, 9, 32},  {1, 8, 1, 8},   {1, 8, 2, 8},   {1, 16, 1, 16},
        {1, 1, 1, 8},   {1, 16, 3, 16}, {0, 1, 1, 1},   {2, 8, 1, 8},   {2, 8, 2, 16},
    };
    LedgerGuard ledger;
    for (const auto &c : cases) {
        PsdSpec spec = withHeader(rgb(3, 5), c.mode, c.depth, c.channels);
        if (c.mode == 2) spec.colorModeData.assign(768, 1);
        ProbeResult result = probeBytes(buildPsd(spec));
        std::string name = "mode " + std::to_string(c.mode) + " depth " + std::to_string(c.depth) + " channels " +
                           std::to_string(c.channels);
        EXPECT_EQ(result.status, FLT_SUCCESS) << name;
        ImageFileInfo expected = describedInfo(3, 5, c.bitsPerPixel);
        // A successful probe goes on to set these two. The resolution fields keep the pattern, as
        // the spec adds no resources.
        expected.PageCount = 1;
        expected.LayerCount = 0;
        expectInfoEqual(result.info, expected, name);
    }
}

TEST(ProbeDescription, SizeInMemoryPadsRowsToFourBytesIn32Bits) {
    struct Case {
        uint32_t width, height;
        int16_t mode, depth, channels;
        uint32_t size;
    };
    // The sizes are literals, not results of describedInfo, so a mistake in that helper's formula
    // cannot hide one in the probe. At 33 one-bit pixels a row needs two 32-bit words, 8 bytes,
    // and two rows make 16.
    const Case cases[] = {
        {3, 5, 3, 8, 3, 60},         // 9 bytes a row, padded to 12
        {1, 1, 0, 1, 1, 4},          // one bit still takes a 4-byte row
        {32, 2, 0, 1, 1, 8},         // exactly 4 bytes a row
        {33, 2, 0, 1, 1, 16},
        {65536, 65536, 3, 8, 4, 0},  // 2^34 bytes: wraps like the host's own arithmetic
        {0, 7, 3, 8, 3, 0},
    };
    LedgerGuard ledger;
    for (const auto &c : cases) {
        PsdSpec spec = withHeader(rgb(c.width, c.height), c.mode, c.depth, c.channels);
        ProbeResult result = probeBytes(buildPsd(spec));
        EXPECT_EQ(result.status, FLT_SUCCESS) << c.width << "x" << c.height;
        EXPECT_EQ(result.info.SizeInMemory, c.size) << c.width << "x" << c.height;
    }
}

TEST(ProbeDescription, CompressionTextOnlyForCompressedData) {
    LedgerGuard ledger;
    for (uint16_t compression : {0, 1, 2, 3, 0xFFFF}) {
        PsdSpec spec = rgb();
        spec.compression = compression;
        spec.rawImageData = Bytes(64, 0);
        ProbeResult result = probeBytes(buildPsd(spec));
        EXPECT_EQ(result.status, FLT_SUCCESS) << compression;
        ImageFileInfo expected = patternInfo();
        // Copies ten characters and the terminator. Bytes behind the terminator must keep the
        // pattern, which is why the whole array is compared below.
        if (compression != 0) std::memcpy(expected.Compression, "Run Length", 11);
        EXPECT_EQ(0, std::memcmp(result.info.Compression, expected.Compression, sizeof expected.Compression))
            << compression;
        EXPECT_EQ(result.info.PageCount, 1) << compression;
    }
}

TEST(ProbeDescription, RewindsTheHandleAndStopsAfterTheCompressionWord) {
    LedgerGuard ledger;
    PsdSpec spec = rgb(6, 3);
    // The filled colour table and the resource with odd-sized data move the compression word away
    // from its offset in a minimal file, so the final position depends on stepping over both
    // sections correctly.
    spec.colorModeData.assign(10, 3);
    spec.resources.push_back(makeResource(1000, "abc", Bytes(9, 1)));
    Bytes bytes = buildPsd(spec);
    OpenFile file(bytes);
    // Leaves the handle in mid-file; a probe that read on from here would take other bytes for the
    // signature.
    hostFileSeek(file.handle(), 57, HOST_SEEK_SET);
    ImageFileInfo info = patternInfo();
    InfoRequest request{file.handle(), &info, nullptr};
    EXPECT_EQ(fltInfo(&request), FLT_SUCCESS);
    EXPECT_EQ(info.Width, 6);
    EXPECT_EQ(hostFileSeek(file.handle(), 0, HOST_SEEK_CUR), static_cast<int32_t>(imageDataOffset(spec) + 2));
}

TEST(ProbeRequest, MissingRequestOrRecordIsRefused) {
    LedgerGuard ledger;
    EXPECT_EQ(fltInfo(nullptr), FLT_INVALID_PARAMETER);
    OpenFile file(buildPsd(rgb()));
    // The handle is valid, so the null record alone has to cause the refusal.
    InfoRequest request{file.handle(), nullptr, nullptr};
    EXPECT_EQ(fltInfo(&request), FLT_INVALID_PARAMETER);
}

TEST(ProbeRequest, BadHandleIsAReadFailure) {
    LedgerGuard ledger;
    ImageFileInfo info = patternInfo();
    InfoRequest request{-1, &info, nullptr};
    EXPECT_EQ(fltInfo(&request), FLT_READ_FAILED);
    expectInfoEqual(info, patternInfo(), "bad handle");
}

}  // namespace
}  // namespace psdtest
