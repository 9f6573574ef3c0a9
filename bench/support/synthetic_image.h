// Large synthetic images for the benchmarks, as planes and as PSD files made
// by the tests' own writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/psd_writer.h"

namespace psdbench {

using psdtest::Bytes;

enum class Look {
    Photo,  // smooth gradients plus noise: PackBits saves a few per cent
    Flat,   // large uniform areas: PackBits saves nearly everything
};

constexpr uint32_t benchWidth = 8000;
constexpr uint32_t benchHeight = 6000;

// One 8-bit plane (channel selects the gradient's direction and colour).
Bytes plane8(Look look, uint32_t width, uint32_t height, int channel);
// One 16-bit plane, samples most significant byte first.
Bytes plane16(Look look, uint32_t width, uint32_t height);

// Interleaved rows, channel after channel per pixel, from the planes.
Bytes interleave(const std::vector<Bytes> &planes, size_t pixels);

struct BenchFile {
    std::string name;         // e.g. "photo-rle"
    int16_t mode = 3;         // colour mode
    int16_t depth = 8;
    int16_t channels = 3;
    Look look = Look::Photo;
    uint16_t compression = 1;
    int32_t bitsPerPixel = 24;  // what a load delivers
};

// The benchmark files: RGB photo-like and flat, run-length and raw; 16-bit
// grey; CMYK.
const std::vector<BenchFile> &benchFiles();

// Writes file's PSD into path at the benchmark size (or the size given).
void writeBenchPsd(const BenchFile &file, const std::string &path, uint32_t width = benchWidth,
                   uint32_t height = benchHeight);

// A layered RGB document for the layer benchmarks: two earlier layers of the
// full height (so the walk past them reads full-size count tables) but a
// narrow width, then the measured layer: width x height, photo-like, with
// transparency (-1, 0, 1, 2), run-length or raw. The composite is flat.
constexpr int32_t benchLayerIndex = 2;
void writeLayeredBenchPsd(uint16_t compression, const std::string &path, uint32_t width = benchWidth,
                          uint32_t height = benchHeight);

}  // namespace psdbench
