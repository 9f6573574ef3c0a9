// The image resource scan and the resolution resource.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "probe_harness.h"
#include "support/host_checks.h"

namespace psdtest {
namespace {

ImageResource resolution(uint16_t xDpi, uint16_t xUnit, uint16_t yDpi, uint16_t yUnit) {
    return makeResource(1005, "", resolutionData(xDpi, xUnit, yDpi, yUnit));
}

ImageResource other(uint16_t id, const std::string &name, size_t dataSize) {
    return makeResource(id, name, Bytes(dataSize, 0x5A));
}

// Shortens the data itself, so the block's size field agrees with what is stored. At 15 bytes just
// the last byte is lost, after both resolutions and their units.
ImageResource cutResolution(size_t dataSize, uint16_t xDpi = 72, uint16_t yDpi = 96) {
    Bytes data = resolutionData(xDpi, 1, yDpi, 1);
    data.resize(dataSize);
    return makeResource(1005, "", data);
}

// One resource block as written to the file, name and data padded to even.
Bytes block(const std::string &signature, uint16_t id, const std::string &name, const Bytes &data,
            std::optional<uint32_t> sizeField = std::nullopt) {
    // The name is padded together with its length byte, so an even length needs the extra zero:
    // "ab" takes 1 + 2 + 1 = 4 bytes, "abc" takes 1 + 3. A given sizeField changes the stated size
    // alone; the data and its padding follow the real bytes, which lets a block claim more than it
    // holds.
    ByteWriter w;
    w.text(signature).be16(id).u8(static_cast<uint32_t>(name.size())).text(name);
    if (name.size() % 2 == 0) w.u8(0);
    w.be32(sizeField.value_or(static_cast<uint32_t>(data.size()))).append(data);
    if (data.size() % 2) w.u8(0);
    return w.bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// PROBE_PATTERN repeated over four bytes and read as signed; the two must change together.
constexpr int32_t UNTOUCHED = static_cast<int32_t>(0xA5A5A5A5u);

// An empty rawSection means that the block list is used. The resolutions default to untouched, so
// a case that names none demands that the probe wrote none.
struct ScanCase {
    std::string name;
    std::vector<ImageResource> resources;
    std::optional<Bytes> rawSection;
    int32_t status = FLT_SUCCESS;
    int32_t x = UNTOUCHED, y = UNTOUCHED;
};

// Unit 1 is taken as it is and unit 2 is converted from centimetres to inches, cut to a whole
// number: 28 gives 71.12, so 71. The factor lies just under 2.54, hence 126 for 50 and 253 for
// 100, not 127 and 254. With another unit that direction stays untouched while the other is still
// stored.
std::vector<ScanCase> scanCases() {
    const Bytes res72 = resolutionData(72, 1, 72, 1);
    // Data sizes are rounded up to even before use, so 15 counts as the 16 bytes a resolution
    // needs and 14 does not. The smallest block is 12 bytes: signature 4, id 2, empty name 2, size
    // 4. A tail of 4 or 11 bytes therefore fails, while 12 zero bytes pass. Size 0xFFFFFFFF would
    // round up to 0 in 32 bits and look like an empty block, so it has to be refused before it
    // wraps.
    return {
        {"72 dpi both ways", {resolution(72, 1, 72, 1)}, {}, FLT_SUCCESS, 72, 72},
        {"28 per cm", {resolution(28, 2, 28, 2)}, {}, FLT_SUCCESS, 71, 71},
        {"50 per cm", {resolution(50, 2, 50, 2)}, {}, FLT_SUCCESS, 126, 126},
        {"100 per cm", {resolution(100, 2, 100, 2)}, {}, FLT_SUCCESS, 253, 253},
        {"65535 per cm", {resolution(65535, 2, 1, 2)}, {}, FLT_SUCCESS, 166458, 2},
        {"inch and cm mixed", {resolution(300, 1, 100, 2)}, {}, FLT_SUCCESS, 300, 253},
        {"unit 3 both ways", {resolution(72, 3, 72, 3)}, {}, FLT_SUCCESS},
        {"unit 0 horizontal only", {resolution(72, 0, 96, 1)}, {}, FLT_SUCCESS, UNTOUCHED, 96},
        {"fraction ignored", {makeResource(1005, "", ByteWriter{}.be16(72).be16(0xFFFF).be16(1).be16(1).be16(96).be16(0x8000)
                                                     .be16(1).be16(1).bytes)}, {}, FLT_SUCCESS, 72, 96},
        {"data size 14 skipped", {cutResolution(14)}, {}, FLT_SUCCESS},
        {"data size 0 skipped", {cutResolution(0)}, {}, FLT_SUCCESS},
        {"data size 15 read as 16", {cutResolution(15)}, {}, FLT_SUCCESS, 72, 96},
        {"longer data skipped past", {makeResource(1005, "", concat({res72, Bytes(7, 9)})), other(1000, "", 4)}, {},
         FLT_SUCCESS, 72, 72},
        {"after other blocks", {other(1000, "", 6), other(1006, "x", 5), resolution(150, 1, 150, 1)}, {},
         FLT_SUCCESS, 150, 150},
        {"only the first resolution block", {resolution(72, 1, 72, 1), resolution(300, 1, 300, 1)}, {},
         FLT_SUCCESS, 72, 72},
        {"other signature skipped", {makeResource(1005, "", res72, "MeSa"), other(1000, "", 2)}, {}, FLT_SUCCESS},
        {"other id skipped", {makeResource(1004, "", res72)}, {}, FLT_SUCCESS},
        {"name length 0", {other(1000, "", 4), makeResource(1005, "", res72)}, {}, FLT_SUCCESS, 72, 72},
        {"name length 1", {other(1000, "a", 4), makeResource(1005, "b", res72)}, {}, FLT_SUCCESS, 72, 72},
        {"name length 2", {other(1000, "ab", 4), makeResource(1005, "cd", res72)}, {}, FLT_SUCCESS, 72, 72},
        {"name length 3", {other(1000, "abc", 4), makeResource(1005, "def", res72)}, {}, FLT_SUCCESS, 72, 72},
        {"name length 255", {other(1000, std::string(255, 'n'), 4), makeResource(1005, "", res72)}, {}, FLT_SUCCESS, 72, 72},
        // Damaged sections.
        {"blocks end 4 bytes short", {}, concat({block("8BIM", 1000, "", Bytes(4, 0)), Bytes(4, 0)}),
         FLT_READ_FAILED},
        {"blocks end 11 bytes short", {}, concat({block("8BIM", 1000, "", Bytes(4, 0)), Bytes(11, 0)}),
         FLT_READ_FAILED},
        {"12 zero bytes are an empty block", {}, concat({block("8BIM", 1000, "", Bytes(4, 0)), Bytes(12, 0)}),
         FLT_SUCCESS},
        {"resolution ends the scan before a short tail", {}, concat({block("8BIM", 1005, "", res72), Bytes(4, 0)}),
         FLT_SUCCESS, 72, 72},
        {"name runs past the section", {}, concat({block("8BIM", 1000, "", {}), ByteWriter{}.text("8BIM").be16(1)
                                                                                   .u8(40).zeros(5).bytes}),
         FLT_READ_FAILED},
        {"data runs past the section", {}, block("8BIM", 1000, "", Bytes(4, 0), 6), FLT_READ_FAILED},
        {"data size that wraps 32 bits", {}, concat({block("8BIM", 1000, "", {}, 0xFFFFFFFFu), Bytes(12, 0)}),
         FLT_READ_FAILED},
        {"resolution data runs past the section", {}, block("8BIM", 1005, "", res72, 18), FLT_READ_FAILED},
    };
}

TEST(ProbeResources, ScanAndResolution) {
    LedgerGuard ledger;
    for (const auto &c : scanCases()) {
        PsdSpec spec;
        spec.resources = c.resources;
        spec.rawResourceSection = c.rawSection;
        spec.compression = 1;  // read only when the scan ends where the section ends
        // One byte for each channel of the default one-pixel image.
        spec.planes.assign(3, Bytes(1, 0));
        ProbeResult result = probeBytes(buildPsd(spec));
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.info.XResolution, c.x) << c.name;
        EXPECT_EQ(result.info.YResolution, c.y) << c.name;
        if (c.status == FLT_SUCCESS) {
            // Reaching this text shows that the scan left the file at the end of the section, even
            // when it stopped at the resolution block.
            EXPECT_STREQ(result.info.Compression, "Run Length") << c.name;
        } else {
            // Everything up to the sample field is written; nothing after the scan.
            ImageFileInfo expected = describedInfo(1, 1, 24);
            expected.XResolution = c.x;
            expected.YResolution = c.y;
            expectInfoEqual(result.info, expected, c.name);
        }
    }
}

TEST(ProbeResources, NegativeSectionLength) {
    LedgerGuard ledger;
    for (uint32_t length : {0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF4u}) {
        PsdSpec spec;
        spec.resources = {resolution(72, 1, 72, 1)};
        // With no colour table the resource length sits at offset 30. Each value has its top bit
        // set and is negative as a signed number; 0xFFFFFFF4 is -12, the size of the smallest
        // block.
        ProbeResult result = probeBytes(patched32(buildPsd(spec), 30, length));
        EXPECT_EQ(result.status, FLT_READ_FAILED) << length;
        // The block behind the bad length is intact, so untouched resolutions show that it was not
        // scanned.
        expectInfoEqual(result.info, describedInfo(1, 1, 24), std::to_string(length));
    }
}

// The file ends inside the resolution data: what was stored before the
// short read stays.
TEST(ProbeResources, FileEndsInsideTheResolutionData) {
    struct Case {
        size_t dataBytes;
        int32_t x, y;
    };
    // Each direction takes 8 bytes: value, fraction, unit and one more word. A value is stored
    // once its unit has been read, so 4 bytes give nothing and 6 give the horizontal 72. The
    // vertical 96 needs 8 + 6 = 14 bytes. The status is still a failure at 14 and 15, because the
    // block is incomplete.
    const Case cases[] = {
        {2, UNTOUCHED, UNTOUCHED}, {4, UNTOUCHED, UNTOUCHED}, {6, 72, UNTOUCHED}, {8, 72, UNTOUCHED},
        {12, 72, UNTOUCHED},       {14, 72, 96},              {15, 72, 96},
    };
    LedgerGuard ledger;
    for (const auto &c : cases) {
        PsdSpec spec;
        spec.resources = {resolution(72, 1, 96, 1)};
        Bytes file = buildPsd(spec);
        size_t dataStart = 30 + 4 + 4 + 2 + 2 + 4;  // lengths, signature, id, empty name, data size
        // The length fields still announce the full block, so it is the file that runs out, not
        // the section.
        file.resize(dataStart + c.dataBytes);
        ProbeResult result = probeBytes(file);
        EXPECT_EQ(result.status, FLT_READ_FAILED) << c.dataBytes;
        ImageFileInfo expected = describedInfo(1, 1, 24);
        expected.XResolution = c.x;
        expected.YResolution = c.y;
        expectInfoEqual(result.info, expected, "data bytes " + std::to_string(c.dataBytes));
    }
}

}  // namespace
}  // namespace psdtest
