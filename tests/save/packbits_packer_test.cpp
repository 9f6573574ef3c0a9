// The packer against the packets a PSD reader expects and against the plain
// byte-at-a-time packer, on rows made to hit every run and literal boundary.
#include <array>
#include <random>

#include <gtest/gtest.h>

#include "reference_packer.h"
#include "save/packbits_packer.h"

namespace savetest {
namespace {

using psdtest::Bytes;

// Packs into a buffer with 16 spare bytes beyond the bound, all preset to 0xEE, so a write past
// the returned length shows up even when the length itself is right.
Bytes pack(const Bytes &row) {
    Bytes out(packBitsBound(static_cast<uint32_t>(row.size())) + 16, 0xEE);
    const uint32_t length = packBitsRow(row.data(), static_cast<uint32_t>(row.size()), out.data());
    EXPECT_LE(length, packBitsBound(static_cast<uint32_t>(row.size())));
    for (size_t i = length; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the packed length";
    out.resize(length);
    return out;
}

Bytes repeat(size_t count, uint8_t value) { return Bytes(count, value); }
// Values wrap after 255, but neighbours still differ, so a row of any length holds no run.
Bytes distinct(size_t count, uint8_t first = 0) {
    Bytes b(count);
    for (size_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Vector {
    const char *name;
    Bytes row;
    Bytes packed;
};

TEST(PackBitsPacker, GivesTheDocumentedPackets) {
    Bytes first127 = distinct(127);
    // A literal packet stops at 127 bytes, count byte 0x7E, so the 128th byte needs a packet of
    // its own.
    Bytes literal128 = concat({Bytes{0x7E}, first127, Bytes{0x00, 127}});
    // A run's count byte is 257 minus its length, up to 127. So 200 equal bytes split into 127
    // (0x82) and 73 (0xB8), while 129 leave two bytes over, too few for a run, which become a
    // literal.
    const Vector vectors[] = {
        {"run then single", {0x41, 0x41, 0x41, 0x42}, {0xFE, 0x41, 0x00, 0x42}},
        {"pair stays literal", {0x41, 0x42, 0x43, 0x43}, {0x03, 0x41, 0x42, 0x43, 0x43}},
        {"run of four", {0x41, 0x41, 0x41, 0x41}, {0xFD, 0x41}},
        {"200 equal bytes", repeat(200, 0x5A), {0x82, 0x5A, 0xB8, 0x5A}},
        {"one byte", {0x99}, {0x00, 0x99}},
        {"128 distinct bytes", distinct(128), literal128},
        {"empty row", {}, {}},
        {"two equal bytes", {7, 7}, {0x01, 7, 7}},
        {"run of 127 then 2", repeat(129, 3), {0x82, 3, 0x01, 3, 3}},
        {"run of 127 then 3", repeat(130, 3), {0x82, 3, 0xFE, 3}},
        {"literal before run", {1, 2, 9, 9, 9}, {0x01, 1, 2, 0xFE, 9}},
    };
    for (const Vector &v : vectors) EXPECT_EQ(pack(v.row), v.packed) << v.name;
}

// Rows around every length where a packet fills up or a word-wide scan changes step.
std::vector<Bytes> structuredRows() {
    std::vector<Bytes> rows;
    for (size_t run = 1; run <= 300; ++run) {
        rows.push_back(repeat(run, 0x11));
        rows.push_back(concat({Bytes{1, 2}, repeat(run, 0x11), Bytes{3}}));
        // The modulus lets the leading literal grow from 0 to 130 bytes, past the 127 limit, while
        // the run length changes too.
        rows.push_back(concat({distinct(run % 131, 40), repeat(run, 0x22), distinct(5, 200)}));
    }
    // The lengths lie around one, two and three full literal packets; the tails lie on both sides
    // of the three bytes that make a run.
    for (size_t literal : {1, 2, 125, 126, 127, 128, 129, 253, 254, 255, 256, 381, 600}) {
        for (size_t tail : {0, 1, 2, 3, 4, 9, 10, 11}) {
            rows.push_back(concat({distinct(literal), repeat(tail, 0xAB)}));
            rows.push_back(concat({repeat(tail, 0xAB), distinct(literal, 3)}));
            // Pairs everywhere: never a run, always literal.
            Bytes pairs;
            for (size_t i = 0; i < literal; ++i) pairs.insert(pairs.end(), 2, static_cast<uint8_t>(i));
            rows.push_back(concat({pairs, repeat(tail, 0)}));
        }
    }
    // A run of three at every offset of a longer literal stretch.
    for (size_t at = 0; at < 40; ++at) {
        Bytes row = distinct(40);
        // 0xF0 does not occur elsewhere in the row. At offsets 38 and 39 the row's end cuts the
        // run to two bytes and one, which must stay literal.
        for (size_t k = at; k < at + 3 && k < row.size(); ++k) row[k] = 0xF0;
        rows.push_back(row);
    }
    return rows;
}

TEST(PackBitsPacker, MatchesThePlainPackerOnStructuredRows) {
    for (const Bytes &row : structuredRows()) {
        const Bytes packed = pack(row);
        ASSERT_EQ(packed, referencePack(row)) << "row of " << row.size() << " bytes";
        // Unpacking checks the packets on their own terms, so an error shared by both packers
        // would still be found.
        ASSERT_EQ(unpack(packed, row.size()), row);
    }
}

TEST(PackBitsPacker, MatchesThePlainPackerOnRandomRows) {
    // The fixed seed gives the same rows on every run, so a trial number is enough to find a
    // failing row again.
    std::mt19937 random(20261223);
    for (int trial = 0; trial < 4000; ++trial) {
        const size_t length = random() % 700;
        // Small alphabets make runs of every length; 256 values make long literals.
        const uint32_t alphabet = std::array<uint32_t, 5>{1, 2, 3, 16, 256}[trial % 5];
        const uint32_t stretch = 1 + random() % 200;
        Bytes row(length);
        for (size_t i = 0; i < length;) {
            const uint8_t value = static_cast<uint8_t>(random() % alphabet);
            // Half of the draws add a single byte, the others a stretch of up to 200. Equal values
            // drawn in succession join into longer runs.
            const size_t take = (random() & 1) ? 1 : 1 + random() % stretch;
            for (size_t k = 0; k < take && i < length; ++k, ++i) row[i] = value;
        }
        const Bytes packed = pack(row);
        ASSERT_EQ(packed, referencePack(row)) << "trial " << trial;
        ASSERT_EQ(unpack(packed, row.size()), row) << "trial " << trial;
    }
}

TEST(PackBitsPacker, NeverUsesTheReservedCountsAndStaysWithinTheBound) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 500; ++trial) {
        Bytes row(1 + random() % 3000);
        for (auto &b : row) b = static_cast<uint8_t>(random() % (trial % 2 ? 256 : 3));
        const Bytes packed = pack(row);
        // Steps from count byte to count byte. A literal takes its count byte plus control + 1
        // bytes, a run takes two, so a wrong step would test data bytes as counts.
        for (size_t i = 0; i < packed.size();) {
            const uint8_t control = packed[i];
            // 0x7F and 0x81 would mean packets of 128 bytes, one more than the packer may emit,
            // and 0x80 stands for no packet.
            ASSERT_TRUE(control <= 0x7E || control >= 0x82) << "count byte " << int(control);
            i += control <= 0x7E ? control + 2u : 2u;
        }
    }
    // Worst case: nothing repeats.
    const Bytes noise = distinct(30000);
    // Each started group of 127 literals costs one count byte: 236 full groups and one of 28 make
    // 237, so 30237 bytes in all.
    EXPECT_EQ(pack(noise).size(), 30000u + (30000 + 126) / 127);
}

}  // namespace
}  // namespace savetest
