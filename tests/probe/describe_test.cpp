// fltDescribeLayers and the layer directory beneath it: what each kind of
// record is described as, groups, damaged extra data, and statuses that match
// the probe's.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "describe_harness.h"
#include "layer_fixture.h"
#include "probe_harness.h"
#include "psd/layer_directory.h"

namespace psdtest {
namespace {

// What a record should be described as. The defaults are those of a plain layer, so a case names
// only what it changes; present sets effects, type and vectorMask together.
struct Expected {
    Expected(std::string name_, uint8_t flags_ = 0, uint8_t fill = 255, uint8_t kind = FLT_SECTION_LAYER,
             std::string key = "", bool present = false)
        : name(std::move(name_)), flags(flags_), fillOpacity(fill), sectionKind(kind), sectionKey(std::move(key)),
          effects(present), type(present), vectorMask(present) {}
    std::string name;
    uint8_t flags;
    uint8_t fillOpacity;
    uint8_t sectionKind;
    std::string sectionKey;  // empty: zeros
    bool effects, type, vectorMask;
};

// setUp alters the layer from caseLayer before the file is built, and expected holds only the
// fields that the cases vary.
struct RecordCase {
    const char *label;
    std::function<void(Layer &)> setUp;
    Expected expected;
};

// Opacity, clipping and blend key are set to distinctive values, so a field read from the wrong
// offset is unlikely to match. The rectangle is top, left, bottom, right.
Layer caseLayer() {
    Layer layer = fixtureLayer(2, 3, 6, 8, {-1, 0, 1, 2});
    layer.opacity = 200;
    layer.clipping = 1;
    layer.blendKey = "scrn";
    return layer;
}

// Follows the case's record: read right only if the case's record was stepped over exactly.
Layer followerLayer() {
    // Its rectangle, name and fill opacity differ from those of caseLayer, so a description
    // repeated from the first record cannot pass for this one.
    Layer layer = fixtureLayer(5, 6, 9, 11, {0, 1, 2});
    layer.name = "after";
    layer.blocks = {fillOpacityBlock(77)};
    return layer;
}

// A 16 x 16 RGB document of the given layer and the follower above it.
Bytes caseFile(const Layer &layer) {
    PsdSpec spec;
    spec.width = spec.height = 16;
    spec.layers = {layer, followerLayer()};
    spec.planes.assign(3, Bytes(16 * 16, 0x40));
    return buildPsd(spec);
}

// Changes only the length the block declares; its data stays as it was, which lets a case claim
// more bytes than it has.
TaggedBlock withLength(TaggedBlock block, uint32_t length) {
    block.lengthOverride = length;
    return block;
}

// Expected names are UTF-8 whatever the file holds: the Mac Roman byte 8E comes back as C3 A9.
// Fields left out of a row keep the defaults of Expected, so a fill opacity of 255 there means
// that no opacity block was taken.
const RecordCase RECORD_CASES[] = {
    {"AsciiName", [](Layer &l) { l.name = "Background"; }, {"Background"}},
    {"EmptyName", [](Layer &l) { l.name = ""; }, {""}},
    {"MacRomanName", [](Layer &l) { l.name = "Caf\x8E \xA5 \xDB"; }, {"Caf\xC3\xA9 \xE2\x80\xA2 \xE2\x82\xAC"}},
    {"UnicodeNameWins",
     [](Layer &l) {
         l.name = "Nai ?";
         // The last character lies outside the 16-bit range, so it is stored as a surrogate pair
         // and must come back as one four-byte UTF-8 sequence, not as two replaced halves.
         l.blocks = {unicodeNameBlock(u"\u039D\u03B1\u03B9 \U0001F3A8")};
     },
     {"\xCE\x9D\xCE\xB1\xCE\xB9 \xF0\x9F\x8E\xA8"}},
    {"OddLengthNamesKeepTheBlocksAfterThem",
     [](Layer &l) {
         l.name = "abcde";
         // With its four-byte count the name block holds 4 + 10 = 14 bytes. The opacity of 10 is
         // found only if both the odd-length record name and this block are stepped over exactly.
         l.blocks = {unicodeNameBlock(u"abcde"), fillOpacityBlock(10)};
     },
     {"abcde", 0, 10}},
    {"TerminatingZeroUnitDropped",
     [](Layer &l) {
         l.name = "abc";
         // The zero is part of the counted text. Names are copied by length, so a zero left in
         // would give four characters and fail against the three of "abc".
         l.blocks = {unicodeNameBlock(std::u16string(u"abc") + char16_t(0))};
     },
     {"abc"}},
    {"LoneSurrogateReplaced",
     [](Layer &l) { l.blocks = {unicodeNameBlock(std::u16string(u"a") + char16_t(0xD800) + u"b")}; },
     {"a\xEF\xBF\xBD" "b"}},
    {"HiddenAndProtected",
     [](Layer &l) {
         // Hidden is bit 2 of the flags and the other one set here is bit 1, hence the expected
         // value 3.
         l.hidden = true;
         l.flags = 1;
     },
     {"", 3}},
    {"FillOpacity", [](Layer &l) { l.blocks = {fillOpacityBlock(128)}; }, {"", 0, 128}},
    {"EffectsTypeVectorMask",
     [](Layer &l) { l.blocks = {presenceBlock("lfx2"), presenceBlock("TySh"), presenceBlock("vmsk")}; },
     {"", 0, 255, 0, "", true}},
    {"OlderEffectsTypeVectorMaskKeys",
     [](Layer &l) { l.blocks = {presenceBlock("lrFX"), presenceBlock("tySh"), presenceBlock("vsms")}; },
     {"", 0, 255, 0, "", true}},
    {"UnknownKeySkipped",
     [](Layer &l) { l.blocks = {TaggedBlock{"8BIM", "abcd", Bytes(6, 7), std::nullopt}, fillOpacityBlock(40)}; },
     {"", 0, 40}},
    {"LongSignature", [](Layer &l) { l.blocks = {TaggedBlock{"8B64", "iOpa", Bytes{50, 0, 0, 0}, std::nullopt}}; },
     {"", 0, 50}},
    {"OpenGroupWithKey", [](Layer &l) { l.blocks = {sectionBlock(1, "pass")}; }, {"", 0, 255, 1, "pass"}},
    {"ClosedGroup", [](Layer &l) { l.blocks = {sectionBlock(2, "diff")}; }, {"", 0, 255, 2, "diff"}},
    {"GroupEndWithoutKey", [](Layer &l) { l.blocks = {sectionBlock(3)}; }, {"", 0, 255, 3}},
    {"UnknownSectionKindIsALayer", [](Layer &l) { l.blocks = {sectionBlock(9, "norm")}; }, {"", 0, 255, 0, "norm"}},
    // Damaged extras end the record's block list and nothing else.
    {"BlockRunningPastTheRecord",
     [](Layer &l) {
         l.name = "plain";
         // The declared 1000 bytes overrun the record, so the Unicode name is dropped in favour of
         // the record's own, and the opacity of 9 behind it is not reached.
         l.blocks = {withLength(unicodeNameBlock(u"long name"), 1000), fillOpacityBlock(9)};
     },
     {"plain"}},
    {"BadSignatureEndsTheList",
     [](Layer &l) {
         // Neither 60 nor 70 may be taken: the block with the wrong signature is not used and the
         // sound one after it is not searched for.
         l.blocks = {TaggedBlock{"XXXX", "iOpa", Bytes{60, 0, 0, 0}, std::nullopt}, fillOpacityBlock(70)};
     },
     {""}},
    {"UnicodeCountPastItsBlock",
     [](Layer &l) {
         l.name = "kept";
         // The count says 50 units where the eight bytes hold the count and just two. The name
         // falls back to "kept", and the opacity of 11 is ignored as well.
         l.blocks = {TaggedBlock{"8BIM", "luni", Bytes{0, 0, 0, 50, 0, 'x', 0, 'y'}, std::nullopt},
                     fillOpacityBlock(11)};
     },
     {"kept"}},
    // Records longer than one read of their fixed part.
    {"ManyChannels",
     [](Layer &l) {
         // Ids 3 to 39 add 37 channels to the four already there. At six bytes each, the 41
         // entries take 246 bytes before the blend fields even begin.
         for (int16_t id = 3; id < 40; ++id) l.channels.push_back(makeChannel(id, Bytes(20, 1), 0));
         l.name = "long";
         l.blocks = {fillOpacityBlock(33)};
     },
     {"long", 0, 33}},
};

class DescribeRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(DescribeRecord, IsDescribedAndTheNextRecordStillFound) {
    const RecordCase &c = GetParam();
    Layer layer = caseLayer();
    c.setUp(layer);
    const Bytes file = caseFile(layer);
    DescribeResult got = describeBytes(file);
    ASSERT_EQ(got.status, FLT_SUCCESS);
    // Both layers are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(got.layers.size(), 2u);

    const DescribedLayer &d = got.layers[0];
    const Expected &e = c.expected;
    EXPECT_EQ(d.record.size, sizeof(LayerDescription));
    EXPECT_EQ(d.record.index, 0);
    EXPECT_EQ(d.record.top, layer.top);
    EXPECT_EQ(d.record.left, layer.left);
    EXPECT_EQ(d.record.bottom, layer.bottom);
    EXPECT_EQ(d.record.right, layer.right);
    EXPECT_EQ(d.record.opacity, 200);
    EXPECT_EQ(d.record.clipping, 1);
    EXPECT_EQ(std::string(d.record.blendModeKey, 4), "scrn");
    EXPECT_EQ(d.name, e.name);
    EXPECT_EQ(d.record.flags, e.flags);
    EXPECT_EQ(d.record.hidden, (e.flags & 2) != 0 ? 1 : 0);
    EXPECT_EQ(d.record.fillOpacity, e.fillOpacity);
    EXPECT_EQ(d.record.sectionKind, e.sectionKind);
    EXPECT_EQ(std::string(d.record.sectionBlendKey, 4), e.sectionKey.empty() ? std::string(4, '\0') : e.sectionKey);
    EXPECT_EQ(d.record.hasEffects, e.effects ? 1 : 0);
    EXPECT_EQ(d.record.hasType, e.type ? 1 : 0);
    EXPECT_EQ(d.record.hasVectorMask, e.vectorMask ? 1 : 0);
    EXPECT_EQ(d.record.hasMask, 0);
    ASSERT_EQ(d.channels.size(), layer.channels.size());
    for (size_t k = 0; k < d.channels.size(); ++k) {
        // The harness keeps ids as unsigned 16-bit values, so the transparency channel's -1 is
        // compared as 65535.
        EXPECT_EQ(d.channels[k][0], static_cast<uint16_t>(layer.channels[k].id)) << k;
    }

    // A misjudged length in the first record would shift every field of this one.
    const DescribedLayer &next = got.layers[1];
    EXPECT_EQ(next.record.index, 1);
    EXPECT_EQ(next.name, "after");
    EXPECT_EQ(next.record.fillOpacity, 77);
    EXPECT_EQ(next.record.top, 5);
    EXPECT_EQ(next.record.right, 11);
    // The probe's directory steps over the same record to the same place.
    ProbeResult probed = probeLayer(file, 1);
    ASSERT_EQ(probed.status, FLT_SUCCESS);
    // The follower spans 6 to 11 across and 5 to 9 down, so 5 by 4.
    EXPECT_EQ(probed.info.Width, 5);
    EXPECT_EQ(probed.info.Height, 4);
    EXPECT_EQ(probed.layer.left, 6);
}

INSTANTIATE_TEST_SUITE_P(Records, DescribeRecord, ::testing::ValuesIn(RECORD_CASES),
                         [](const auto &param) { return std::string(param.param.label); });

// A mask's rectangle and colour; with its real rectangle past the first read of
// a record of many channels, the directory still finds both.
TEST(DescribeLayers, MaskRectangleAndDefaultColour) {
    // Twenty more channels push the mask data 120 bytes further into the record, while the
    // expected results stay the same.
    for (int extraChannels : {0, 20}) {
        Layer layer = caseLayer();
        for (int16_t id = 3; id < 3 + extraChannels; ++id) layer.channels.push_back(makeChannel(id, Bytes(20, 1), 0));
        layer.hasMask = true;
        layer.maskRect = {1, 2, 4, 6};
        layer.maskDefaultColor = 255;
        // Differs from maskRect on every side, so the checks can tell which rectangle was read:
        // the right edge is 5 here and 6 there, the bottom 3 and 4.
        layer.realMaskRect = std::array<int32_t, 4>{0, 1, 3, 5};
        // Channel -2 holds the mask's pixels: rows 1 to 4 by columns 2 to 6 make 3 times 4, the 12
        // bytes given.
        layer.channels.push_back(makeChannel(-2, Bytes(12, 5), 0));
        layer.name = "masked";
        const Bytes file = caseFile(layer);

        DescribeResult got = describeBytes(file);
        ASSERT_EQ(got.status, FLT_SUCCESS);
        ASSERT_EQ(got.layers.size(), 2u);
        const LayerDescription &d = got.layers[0].record;
        EXPECT_EQ(d.hasMask, 1);
        EXPECT_EQ(d.maskTop, 1);
        EXPECT_EQ(d.maskLeft, 2);
        EXPECT_EQ(d.maskBottom, 4);
        EXPECT_EQ(d.maskRight, 6);
        EXPECT_EQ(d.maskDefaultColor, 255);
        EXPECT_EQ(got.layers[0].name, "masked");
        EXPECT_EQ(got.layers[1].name, "after");

        OpenFile open(file);
        LayerEntry entries[2];
        // The directory fills an array that the caller owns, and is told how many entries there is
        // room for.
        LayerDirectory directory{2, entries};
        ASSERT_EQ(psdReadLayerDirectory(&directory, open.handle()), FLT_SUCCESS);
        EXPECT_EQ(entries[0].realMaskPresent, 1u) << extraChannels;
        EXPECT_EQ(entries[0].realMaskRight, 5) << extraChannels;
        EXPECT_EQ(entries[0].maskBottom, 4);
        EXPECT_EQ(entries[1].top, 5);
    }
}

// Groups nested two deep, bottom of the stack first as the file stores them.
TEST(DescribeLayers, NestedGroupsInFileOrder) {
    PsdSpec spec;
    spec.width = spec.height = 16;
    auto marker = [](const std::string &name, uint32_t kind, const std::string &key) {
        Layer layer;
        layer.name = name;
        // The name is widened one char at a time, which is right for ASCII names only.
        layer.blocks = {unicodeNameBlock(std::u16string(name.begin(), name.end())), sectionBlock(kind, key)};
        return layer;
    };
    Layer inner = caseLayer();
    inner.name = "inner pixels";
    Layer outer = caseLayer();
    outer.name = "outer pixels";
    // Since the bottom comes first, a group's end marker (kind 3) precedes its contents and the
    // record with its name follows them. Here Outer encloses "outer pixels" and the whole of
    // Inner, so the two named records come last, Inner before Outer.
    spec.layers = {marker("</Layer group>", 3, ""), outer, marker("</Layer group>", 3, ""), inner,
                   marker("Inner", 1, "pass"), marker("Outer", 2, "norm")};
    spec.planes.assign(3, Bytes(16 * 16, 0x40));
    DescribeResult got = describeBytes(buildPsd(spec));
    ASSERT_EQ(got.status, FLT_SUCCESS);
    ASSERT_EQ(got.layers.size(), 6u);
    const uint8_t kinds[] = {3, 0, 3, 0, 1, 2};
    const char *names[] = {"</Layer group>", "outer pixels", "</Layer group>", "inner pixels", "Inner", "Outer"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(got.layers[i].record.index, static_cast<int32_t>(i));
        EXPECT_EQ(got.layers[i].record.sectionKind, kinds[i]) << i;
        EXPECT_EQ(got.layers[i].name, names[i]) << i;
    }
    EXPECT_EQ(std::string(got.layers[4].record.sectionBlendKey, 4), "pass");
    EXPECT_EQ(std::string(got.layers[5].record.sectionBlendKey, 4), "norm");
    EXPECT_EQ(got.layers[0].record.bottom, 0);  // markers are empty layers
}

// Every layer the probe can describe, described with the same rectangle.
TEST(DescribeLayers, AgreesWithTheProbeOnEveryLayer) {
    const Bytes file = buildPsd(threeLayerSpec());
    DescribeResult got = describeBytes(file);
    ASSERT_EQ(got.status, FLT_SUCCESS);
    ASSERT_EQ(got.layers.size(), 3u);
    // The probe answers for one layer per call, so each index is asked for in turn and set against
    // the same entry of the single describe run.
    for (int32_t i = 0; i < 3; ++i) {
        ProbeResult probed = probeLayer(file, i);
        ASSERT_EQ(probed.status, FLT_SUCCESS);
        const LayerDescription &d = got.layers[static_cast<size_t>(i)].record;
        EXPECT_EQ(d.right - d.left, probed.info.Width) << i;
        EXPECT_EQ(d.bottom - d.top, probed.info.Height) << i;
        EXPECT_EQ(d.left, probed.layer.left) << i;
        EXPECT_EQ(d.top, probed.layer.top) << i;
    }
    EXPECT_EQ(got.layers[0].name, "Background");
    EXPECT_EQ(got.layers[1].name, "abc");
    EXPECT_EQ(std::string(got.layers[2].record.blendModeKey, 4), "mul ");
    EXPECT_EQ(got.layers[1].record.hasMask, 1);
    ASSERT_EQ(got.layers[1].channels.size(), 5u);
    EXPECT_EQ(got.layers[1].channels[4][0], 0xFFFEu);  // -2
    // The length counts the two-byte compression code as well as the 20 by 30 mask pixels, 602 in
    // all.
    EXPECT_EQ(got.layers[1].channels[4][1], 2u + 20 * 30);
}

// The probe's status for every cut of a file, with a layer chosen so that it
// reads every record; a describe never reports more layers than the file has.
TEST(DescribeLayers, StatusOfEveryCutIsTheProbes) {
    PsdSpec spec = threeLayerSpec();
    // Puts tagged blocks into the middle record, so that cuts can also fall inside extra data.
    spec.layers[1].blocks = {unicodeNameBlock(u"abc"), fillOpacityBlock(3)};
    const Bytes whole = buildPsd(spec);
    // Cuts advance byte by byte up to 400, through the headers and first records, and by 97 from
    // there on. Cut 0 is an empty file.
    for (size_t cut = 0; cut <= whole.size(); cut += (cut < 400 ? 1 : 97)) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        DescribeResult got = describeBytes(part);
        EXPECT_EQ(got.status, probeLayer(part, 2).status) << "cut " << cut;
        EXPECT_LE(got.layers.size(), 3u);
    }
}

// A record that cannot be read ends the walk after the layers before it.
TEST(DescribeLayers, UnreadableRecordFailsAfterTheLayersBeforeIt) {
    PsdSpec spec = threeLayerSpec();
    Bytes file = buildPsd(spec);
    LayerEntry entries[3];
    {
        // The positions come from the undamaged file. The scope closes it before the bytes are
        // patched, while entries lives on for the offset.
        OpenFile open(file);
        LayerDirectory directory{3, entries};
        ASSERT_EQ(psdReadLayerDirectory(&directory, open.handle()), FLT_SUCCESS);
    }
    // The second record's extra data length, pointing past the file's end.
    const size_t extraLength = entries[1].recordPosition + 18 + 6 * entries[1].channelCount + 12;
    // The offset passes 18 bytes of rectangle and channel count, six per channel, and 12 of
    // signature, blend key, opacity, clipping, flags and filler. With five channels that is 60
    // bytes into the record.
    file = patched32(file, extraLength, 0x7FFF0000u);
    DescribeResult got = describeBytes(file);
    EXPECT_EQ(got.status, FLT_READ_FAILED);
    // The probe is asked for layer 0, which is intact, and still has to fail: damage in a later
    // record counts against the whole file.
    EXPECT_EQ(got.status, probeLayer(file, 0).status);
    // The damaged record is itself described, since its geometry stands before the bad length; the
    // third layer is not reported.
    ASSERT_EQ(got.layers.size(), 2u);
    EXPECT_EQ(got.layers[1].record.top, 10);
}

TEST(DescribeLayers, RefusedFilesGetNoCallback) {
    struct Refusal {
        // Applied to the spec before the file is written, so each refused file differs from a good
        // one in just one respect.
        std::function<void(PsdSpec &)> damage;
        int32_t status;
    };
    const Refusal refusals[] = {
        {[](PsdSpec &s) { s.signature = "8BPX"; }, FLT_INVALID_FORMAT},
        {[](PsdSpec &s) { s.version = 2; }, FLT_INVALID_FORMAT},
        {[](PsdSpec &s) { s.mode = 9; }, FLT_UNSUPPORTED_MODE},
        {[](PsdSpec &s) { s.depth = 16, s.mode = 4, s.channels = 4; }, FLT_UNSUPPORTED_MODE},
        {[](PsdSpec &s) { s.rawResourceSection = Bytes(8, 0); }, FLT_READ_FAILED},
    };
    for (const Refusal &r : refusals) {
        PsdSpec spec = threeLayerSpec();
        r.damage(spec);
        const Bytes file = buildPsd(spec);
        DescribeResult got = describeBytes(file);
        EXPECT_EQ(got.status, r.status);
        // Describe and probe must refuse a file for the same reason, so a new check in one has to
        // be matched in the other.
        EXPECT_EQ(got.status, probeBytes(file).status);
        EXPECT_TRUE(got.layers.empty());
    }
}

// The callback's 77 must come back unchanged as the status. Layer 1 is copied before it answers,
// so two layers are present and the third is not visited.
TEST(DescribeLayers, CallbackResultStopsTheWalk) {
    DescribeResult got = describeBytes(buildPsd(threeLayerSpec()), 1, 77);
    EXPECT_EQ(got.status, 77);
    EXPECT_EQ(got.layers.size(), 2u);
}

TEST(DescribeLayers, NoLayersNoCallbackAndNoCallbackRefused) {
    PsdSpec flat = threeLayerSpec();
    // Only the layers go; the composite image stays, and a file without layers is a success, not
    // an error.
    flat.layers.clear();
    DescribeResult got = describeBytes(buildPsd(flat));
    EXPECT_EQ(got.status, FLT_SUCCESS);
    EXPECT_TRUE(got.layers.empty());
    OpenFile open(buildPsd(threeLayerSpec()));
    // The file does have layers, so the refusal is due to the null callback alone.
    EXPECT_EQ(fltDescribeLayers(open.handle(), nullptr, 0), FLT_INVALID_PARAMETER);
}

}  // namespace
}  // namespace psdtest
