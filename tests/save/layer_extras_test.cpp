// fltSaveLayers: names, flags bytes and group markers in the saved records,
// byte by byte for small cases; without extras the very bytes of fltSave.
#include <cstring>

#include <gtest/gtest.h>

#include "expected_psd.h"
#include "host/host_kernel.h"
#include "layer_stack.h"
#include "save_harness.h"
#include "section_bytes.h"
#include "support/host_checks.h"

namespace savetest {
namespace {

using psdtest::LedgerGuard;

// A missing key leaves the four bytes zero, which lets a test see what the driver writes by
// default. A given key needs at least four characters, since exactly four are copied and no
// terminator is kept. The name goes in as a bare pointer, null included, so the string behind it
// has to outlive the save.
LayerExtra extra(const char *name, uint8_t flags, uint8_t kind, const char *key = nullptr) {
    LayerExtra e{name, flags, kind, {0, 0, 0, 0}};
    if (key != nullptr) std::memcpy(e.sectionBlendKey, key, 4);
    return e;
}

// Mask length 0, ranges length 40 and the ranges every saved record carries.
const char *const RANGES =
    "00000000 00000028"
    "0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF 0000FFFF";

// Null extras, and extras for a save without layers, change nothing.
TEST(SaveLayersExtras, WithoutExtrasTheBytesOfFltSave) {
    LedgerGuard ledger;
    const FakeImage grey = greyDocument(6, 4);
    // The three layers take different paths through the saver: one with alpha, one of width 0 that
    // has no pixels, and one stored in orientation 7.
    LayerStack stack({{.width = 6, .height = 4, .withAlpha = true}, {.width = 0, .height = 2, .left = 1},
                      {.width = 2, .height = 3, .orientation = 7}});
    const SaveOutcome plain = saveImage(grey, {}, [&](SaveRequest &r) { stack.attach(r); });
    // The cast gives null the type of an extras pointer, so this call differs from the one above
    // only in passing extras that are absent.
    const SaveOutcome viaExtras =
        saveImage(grey, {}, [&](SaveRequest &r) { stack.attach(r); }, static_cast<const LayerExtra *>(nullptr));
    ASSERT_EQ(plain.status, FLT_SUCCESS);
    EXPECT_EQ(viaExtras.status, FLT_SUCCESS);
    EXPECT_TRUE(plain.file && viaExtras.file && *plain.file == *viaExtras.file);

    // The entry carries a name and an open group kind, either of which would show in the file if
    // it were used. With no layers attached the result has to equal the flat file built
    // independently of the driver.
    const LayerExtra ignored[1] = {extra("never written", 0, FLT_SECTION_GROUP_OPEN)};
    const SaveOutcome flat = saveImage(grey, {}, nullptr, ignored);
    ASSERT_EQ(flat.status, FLT_SUCCESS);
    EXPECT_TRUE(flat.file && *flat.file == expectedFile(grey));
}

// The 10 x 10 grey layer of the writer's worked example, named "Ab" and
// hidden: the name field becomes 4 bytes, a 20-byte Unicode name block
// follows, and every length grows by exactly that.
TEST(SaveLayersExtras, NamedHiddenLayerByteByByte) {
    LedgerGuard ledger;
    const FakeImage image = greyDocument(10, 10);
    LayerStack stack({{.width = 10, .height = 10}});
    // 0x0B is 9 with the hidden bit, 2, added. The same byte stands after the opacity FF and the
    // 00 in the record below.
    const LayerExtra extras[1] = {extra("Ab", 0x0B, FLT_SECTION_LAYER)};
    const SaveOutcome outcome = saveImage(image, {}, [&](SaveRequest &r) { stack.attach(r, false); }, extras);
    ASSERT_EQ(outcome.status, FLT_SUCCESS);
    // The fixed part takes 46 bytes, its last four being the length of what follows: 0x48 = 72,
    // made of 48 for mask and ranges, 4 for the name field and 20 for the Unicode block. Each
    // channel length is 0x66 = 102, a 2-byte compression word and 100 samples.
    const Bytes record = concat({hex("00000000 00000000 0000000A 0000000A 0002 FFFF00000066 000000000066"
                                     "3842494D 6E6F726D FF 00 0B 00 00000048"),
                                 hex(RANGES), hex("02 4162 00"),
                                 hex("3842494D 6C756E69 00000008 00000002 0041 0062")});
    // 102 is the size with an 8-byte generated name. Taking that out and adding the two new fields
    // gives 118.
    EXPECT_EQ(record.size(), 102u - 8 + 4 + 20);
    // 6 + 118 + 2 x (2 + 100) = 328 = 0x148.
    const Bytes section = concat({hex("00000148 00000144 0001"), record, hex("0000"), Bytes(100, 0xFF), hex("0000"),
                                  stack.planes(0).colour[0]});
    ASSERT_TRUE(outcome.file.has_value());
    EXPECT_EQ(sectionOf(*outcome.file, image), section);
}

// A group of one layer: its end marker below, the layer, its open marker
// above; markers are empty layers carrying a section divider block.
TEST(SaveLayersExtras, GroupMarkersByteByByte) {
    LedgerGuard ledger;
    const FakeImage image = greyDocument(4, 2);
    LayerStack stack({{.width = 0, .height = 0}, {.width = 2, .height = 1, .left = 1}, {.width = 0, .height = 0}});
    // Extras pair with layers by index and the records keep that order, bottom layer first, so a
    // group's end marker precedes its content and its open marker comes last.
    const LayerExtra extras[3] = {extra("x", 9, FLT_SECTION_GROUP_END),
                                  extra("\xC3\xA9", 0x0B, FLT_SECTION_LAYER),
                                  extra(nullptr, 9, FLT_SECTION_GROUP_OPEN)};
    const SaveOutcome outcome = saveImage(image, {}, [&](SaveRequest &r) { stack.attach(r); }, extras);
    ASSERT_EQ(outcome.status, FLT_SUCCESS);
    // The divider block of an end marker without a key holds just the kind, 3, in 4 data bytes.
    // The Unicode name counts one unit, then pads with two zero bytes to fill 8. Together 48 + 4 +
    // 20 + 16 = 88 = 0x58. Each channel of an empty layer is 2 bytes long, the compression word
    // alone.
    const Bytes end = concat({hex("00000000 00000000 00000000 00000000 0002 FFFF00000002 000000000002"
                                  "3842494D 6E6F726D FF 00 09 00 00000058"),
                              hex(RANGES), hex("01 78 0000"), hex("3842494D 6C756E69 00000008 00000001 0078 0000"),
                              hex("3842494D 6C736374 00000004 00000003")});
    // é: Mac Roman 0x8E in the record's own name, U+00E9 in the Unicode one.
    const Bytes layer = concat({hex("00000000 00000001 00000001 00000003 0002 FFFF00000004 000000000004"
                                    "3842494D 6E6F726D FF 00 0B 00 00000048"),
                                hex(RANGES), hex("01 8E 0000"), hex("3842494D 6C756E69 00000008 00000001 00E9 0000")});
    // No name: the generated one; an open group's blend key defaults to "pass".
    const Bytes open = concat({hex("00000000 00000000 00000000 00000000 0002 FFFF00000002 000000000002"
                                   "3842494D 6E6F726D FF 00 09 00 00000050"),
                               hex(RANGES), hex("07 5441524E 202032"),
                               hex("3842494D 6C736374 0000000C 00000001 3842494D 70617373")});
    EXPECT_EQ(end.size(), 134u);
    EXPECT_EQ(layer.size(), 118u);
    EXPECT_EQ(open.size(), 126u);
    // 6 + 134 + 118 + 126 + 4 + 8 + 4 = 400 = 0x190.
    const Bytes section = concat({hex("00000190 0000018C 0003"), end, layer, open, hex("0000 0000"), hex("0000 FFFF"),
                                  hex("0000"), stack.planes(1).colour[0], hex("0000 0000")});
    ASSERT_TRUE(outcome.file.has_value());
    EXPECT_EQ(sectionOf(*outcome.file, image), section);
}

// The record's own name for names of every kind: its length byte and bytes,
// read at their place in the only record.
TEST(SaveLayersExtras, PascalNameRendering) {
    struct NameCase {
        std::string name;
        Bytes pascal;
    };
    const std::string ascii300(300, 'a');
    // An empty name stays empty, unlike a null one, which gets a generated name. A character Mac
    // Roman lacks becomes one question mark, even one of four UTF-8 bytes, and so does an invalid
    // byte. Longer names are cut at 255, the most a length byte can hold; in the last case the cut
    // falls before the accented letter.
    const NameCase cases[] = {
        {"", {}},
        {"Layer 1", Bytes{'L', 'a', 'y', 'e', 'r', ' ', '1'}},
        {ascii300, Bytes(255, 'a')},
        {"Caf\xC3\xA9 \xE2\x80\xA2", Bytes{'C', 'a', 'f', 0x8E, ' ', 0xA5}},
        {"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xA8", Bytes{'?', '?', ' ', '?'}},
        {"bad \xFF byte", Bytes{'b', 'a', 'd', ' ', '?', ' ', 'b', 'y', 't', 'e'}},
        {std::string(300, 'a') + "\xC3\xA9", Bytes(255, 'a')},
    };
    for (const NameCase &c : cases) {
        LedgerGuard ledger;
        const FakeImage image = greyDocument(2, 2);
        LayerStack stack({{.width = 2, .height = 2}});
        const LayerExtra extras[1] = {extra(c.name.c_str(), 9, FLT_SECTION_LAYER)};
        const SaveOutcome outcome = saveImage(image, {}, [&](SaveRequest &r) { stack.attach(r); }, extras);
        ASSERT_EQ(outcome.status, FLT_SUCCESS) << c.name;
        const Bytes section = sectionOf(*outcome.file, image);
        // 10 covers the two section lengths and the layer count, 18 the rectangle and channel
        // count, 12 two channel entries, 16 the blend fields and extra length, then the mask
        // length, ranges length and ranges. The sum is 104.
        const size_t at = 10 + 18 + 12 + 16 + 4 + 4 + 40;  // the name's length byte
        // Without this bound the slice taken below could run past the end of a short section.
        ASSERT_GT(section.size(), at + c.pascal.size());
        EXPECT_EQ(section[at], c.pascal.size()) << c.name;
        EXPECT_EQ(Bytes(section.begin() + at + 1, section.begin() + at + 1 + c.pascal.size()), c.pascal) << c.name;
    }
}

// The bad kind, 4, is one past the group end kind and sits on the last layer, behind a valid one.
// So the whole extras array has to be checked before BeginConversion is called or the file is
// created.
TEST(SaveLayersExtras, UnknownSectionKindRefusedBeforeAnyCallback) {
    LedgerGuard ledger;
    const FakeImage image = greyDocument(2, 2);
    LayerStack stack({{.width = 2, .height = 2}, {.width = 1, .height = 1}});
    const LayerExtra extras[2] = {extra("a", 9, FLT_SECTION_LAYER), extra("b", 9, 4)};
    const SaveOutcome outcome = saveImage(image, {}, [&](SaveRequest &r) { stack.attach(r); }, extras);
    EXPECT_EQ(outcome.status, FLT_INVALID_PARAMETER);
    EXPECT_EQ(outcome.begins, 0);
    EXPECT_FALSE(outcome.file.has_value());
}

// One entry per layer in each vector, in the order the walk reports them, so equal indexes
// describe the same layer.
struct ReadBack {
    std::vector<std::string> names;
    std::vector<uint32_t> flags, kinds;
    std::vector<std::string> keys;
};

// The user value is the address of a ReadBack that lives on the caller's stack for the length of
// the walk. Names and keys are copied by length, since a key may consist of zero bytes and a name
// is taken with its reported size.
int32_t FLT_CALL noteLayer(const LayerDescription *layer, FltHostValue user) {
    auto *back = reinterpret_cast<ReadBack *>(user);
    back->names.emplace_back(layer->name, layer->nameLength);
    back->flags.push_back(layer->flags);
    back->kinds.push_back(layer->sectionKind);
    back->keys.emplace_back(layer->sectionBlendKey, 4);
    return FLT_SUCCESS;
}

// The checks are EXPECT because ASSERT needs a function returning void. The handle is closed
// before the temporary file goes out of scope.
ReadBack describeFile(const Bytes &file) {
    psdtest::TempFile saved(file);
    ReadBack back;
    const int32_t handle = hostFileOpen(saved.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(fltDescribeLayers(handle, noteLayer, reinterpret_cast<FltHostValue>(&back)), FLT_SUCCESS);
    hostFileClose(handle);
    return back;
}

// What is written is what the walk reads back: whole UTF-8 names (beyond 255
// bytes, beyond the BMP), flags bytes and groups nested two deep.
TEST(SaveLayersExtras, DescribeReadsBackWhatWasWritten) {
    LedgerGuard ledger;
    const FakeImage image = makeImage(5, 4, 24, 9);
    // 260 letters and a three-byte euro sign make 263 bytes, more than the record's own name can
    // hold, so a match proves the name came from the Unicode block.
    const std::string longName = std::string(260, 'n') + "\xE2\x82\xAC";
    LayerStack stack({{.width = 0, .height = 0, .bitsPerPixel = 24},
                      {.width = 5, .height = 4, .bitsPerPixel = 24, .withAlpha = true},
                      {.width = 0, .height = 0, .bitsPerPixel = 24},
                      {.width = 2, .height = 3, .bitsPerPixel = 24, .left = 1},
                      {.width = 0, .height = 0, .bitsPerPixel = 24},
                      {.width = 0, .height = 0, .bitsPerPixel = 24}});
    // Read upwards, the markers nest like brackets: entry 2 is closed off by "inner" at 4, and
    // entry 0 by "outer" at 5.
    const LayerExtra extras[6] = {extra("</Layer group>", 9, FLT_SECTION_GROUP_END),
                                  extra(longName.c_str(), 0x0A, FLT_SECTION_LAYER),
                                  extra("</Layer group>", 9, FLT_SECTION_GROUP_END, "norm"),
                                  extra("\xF0\x9F\x8E\xA8 \xE6\x97\xA5", 1, FLT_SECTION_LAYER),
                                  extra("inner", 9, FLT_SECTION_GROUP_OPEN, "diff"),
                                  extra("outer", 9 | FLT_LAYER_FLAG_HIDDEN, FLT_SECTION_GROUP_CLOSED)};
    const SaveOutcome outcome = saveImage(image, {}, [&](SaveRequest &r) { stack.attach(r); }, extras);
    ASSERT_EQ(outcome.status, FLT_SUCCESS);
    ASSERT_TRUE(outcome.file.has_value());
    const ReadBack back = describeFile(*outcome.file);
    EXPECT_EQ(back.names, (std::vector<std::string>{"</Layer group>", longName, "</Layer group>",
                                                    "\xF0\x9F\x8E\xA8 \xE6\x97\xA5", "inner", "outer"}));
    EXPECT_EQ(back.flags, (std::vector<uint32_t>{9, 0x0A, 9, 1, 9, 0x0B}));
    EXPECT_EQ(back.kinds, (std::vector<uint32_t>{3, 0, 3, 0, 1, 2}));
    const std::string none(4, '\0');
    // Plain layers and an end marker without a key read back as four zero bytes, an end marker
    // given "norm" keeps it, and the closed group without a key gets "pass", as an open one does.
    EXPECT_EQ(back.keys, (std::vector<std::string>{none, none, "norm", none, "diff", "pass"}));
}

}  // namespace
}  // namespace savetest
