// The unpacking and interleaving kernels against plain byte-at-a-time
// versions, on random rows in buffers of exactly the size they may touch, so
// that the sanitizer build catches any read or write past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "load/interleave_row.h"
#include "load/unpack_bits.h"
#include "support/psd_writer.h"

namespace {

using psdtest::Bytes;

// Returns the samples decoded from coded, not counting the zeros that fill the rest of the row.
// Headers below 128 copy header + 1 literal bytes; the others repeat one byte 257 - header times,
// so 255 gives 2 copies and 128 gives 129.
uint32_t referenceUnpack(const Bytes &coded, Bytes &destination, uint32_t stride, uint32_t rowLength) {
    size_t in = 0;
    uint32_t out = 0;
    // out counts samples, not bytes, so the places between two strides keep what the caller put
    // there.
    auto put = [&](uint8_t value) { destination[static_cast<size_t>(out++) * stride] = value; };
    while (out < rowLength && in < coded.size()) {
        const uint8_t header = coded[in++];
        if (header < 128) {
            for (uint32_t i = 0; i <= header && out < rowLength && in < coded.size(); ++i) put(coded[in++]);
        } else {
            // A run header at the very end has no value byte to repeat, so it adds nothing to the
            // count.
            if (in == coded.size()) break;
            const uint8_t value = coded[in++];
            for (uint32_t i = 0; i < 257u - header && out < rowLength; ++i) put(value);
        }
    }
    // Taken before the fill below, because put advances out for the zeros as well.
    const uint32_t produced = out;
    while (out < rowLength) put(0);
    return produced;
}

// Photo-like coded rows: mostly short literals and short runs, some long ones
// and 128, a total that may fall short of the row or pass it, sometimes cut
// in the middle of a literal or before a run's value byte.
Bytes randomCoded(std::mt19937 &rng, uint32_t rowLength) {
    auto pick = [&](uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(rng); };
    Bytes coded;
    if (pick(0, 19) == 0) {  // plain noise
        coded.resize(pick(0, 2 * rowLength + 2));
        for (uint8_t &b : coded) b = static_cast<uint8_t>(pick(0, 255));
        return coded;
    }
    // At most rowLength is subtracted, so the unsigned sum cannot wrap below zero. For a row of
    // 100, a draw of 2 * 30 - 50 gives a target of 110, which passes the row by 10.
    const uint32_t target = rowLength + pick(0, 3) * pick(0, 40) - (pick(0, 3) == 0 ? pick(0, rowLength) : 0);
    uint32_t decoded = 0;
    while (decoded < target) {
        const uint32_t kind = pick(0, 9);
        if (kind < 5) {
            const uint32_t n = kind < 4 ? pick(1, 20) : pick(1, 128);
            coded.push_back(static_cast<uint8_t>(n - 1));
            for (uint32_t i = 0; i < n; ++i) coded.push_back(static_cast<uint8_t>(pick(0, 255)));
            decoded += n;
        } else {
            // Kind 9 always takes 129 copies, which the next line encodes as header 257 - 129 =
            // 128. Random lengths stop at 128 copies, header 129, so this branch is what reliably
            // brings in header 128.
            const uint32_t n = kind < 8 ? pick(2, 16) : kind == 8 ? pick(2, 128) : 129;
            coded.push_back(static_cast<uint8_t>(257 - n));
            coded.push_back(static_cast<uint8_t>(pick(0, 255)));
            decoded += n;
        }
    }
    // The cut may fall anywhere, even at 0, so empty input is covered too.
    if (!coded.empty() && pick(0, 4) == 0) coded.resize(pick(0, static_cast<uint32_t>(coded.size())));
    return coded;
}

TEST(RowKernelsEquivalence, UnpackMatchesByteAtATimeDecoding) {
    // The fixed seed repeats the same rows on every run with a given standard library, so the
    // stride, row and round in a failure message are enough to find the case again.
    std::mt19937 rng(20261223);
    for (uint32_t stride = 1; stride <= 5; ++stride) {
        std::vector<uint32_t> lengths;
        for (uint32_t n = 0; n <= 300; ++n) lengths.push_back(n);
        for (uint32_t n : {511u, 1024u, 3001u, 8000u}) lengths.push_back(n);
        for (uint32_t rowLength : lengths) {
            for (int round = 0; round < 12; ++round) {
                const Bytes coded = randomCoded(rng, rowLength);
                // The last sample has no gap after it: 4 samples at stride 3 span 3 * 3 + 1 = 10
                // bytes. An empty row is handled apart because rowLength - 1 would wrap.
                const size_t size = rowLength == 0 ? 0 : static_cast<size_t>(rowLength - 1) * stride + 1;
                Bytes expected(size, 0xEE);
                const uint32_t expectedProduced = referenceUnpack(coded, expected, stride, rowLength);
                // Heap copies of exactly the coded length and the touched span.
                auto input = std::make_unique<uint8_t[]>(coded.size());
                std::copy(coded.begin(), coded.end(), input.get());
                auto output = std::make_unique<uint8_t[]>(size);
                // Same filler as in expected, so the comparison below also catches a write into
                // the gaps between samples.
                std::fill_n(output.get(), size, 0xEE);
                const uint32_t produced = unpackBitsRow(input.get(), static_cast<uint32_t>(coded.size()),
                                                        output.get(), stride, rowLength);
                ASSERT_EQ(produced, expectedProduced) << "stride " << stride << ", row " << rowLength;
                ASSERT_EQ(Bytes(output.get(), output.get() + size), expected)
                    << "stride " << stride << ", row " << rowLength << ", round " << round;
            }
        }
    }
}

TEST(RowKernelsEquivalence, InterleaveMatchesByteAtATimePacking) {
    std::mt19937 rng(1223);
    for (uint32_t channels = 1; channels <= 5; ++channels) {
        for (uint32_t pixels = 0; pixels <= 300; ++pixels) {
            // Up to 3 spare bytes follow the pixels of each plane but the last, so a kernel that
            // steps by pixels instead of planeBytes reads wrong data. With 3 channels, 10 pixels
            // and planeBytes 12 the buffer holds 2 * 12 + 10 = 34 bytes.
            const uint32_t planeBytes = pixels + std::uniform_int_distribution<uint32_t>(0, 3)(rng);
            // The last plane ends right after its last pixel.
            const size_t planesSize = static_cast<size_t>(channels - 1) * planeBytes + pixels;
            auto planes = std::make_unique<uint8_t[]>(planesSize);
            for (size_t i = 0; i < planesSize; ++i) planes[i] = static_cast<uint8_t>(rng());
            const size_t rowSize = static_cast<size_t>(channels) * pixels;
            Bytes expected(rowSize);
            for (uint32_t x = 0; x < pixels; ++x)
                for (uint32_t c = 0; c < channels; ++c)
                    expected[static_cast<size_t>(x) * channels + c] = planes[static_cast<size_t>(c) * planeBytes + x];
            auto row = std::make_unique<uint8_t[]>(rowSize);
            interleaveRow(planes.get(), planeBytes, channels, pixels, row.get());
            ASSERT_EQ(Bytes(row.get(), row.get() + rowSize), expected) << channels << " channels, " << pixels
                                                                       << " pixels";
        }
    }
}

}  // namespace
