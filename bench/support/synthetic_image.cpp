/*
 * Computes test pictures from pixel coordinates and a seeded generator, then wraps them in PSD
 * files. Planes are made one channel at a time; they are either interleaved for callers that need
 * RGB rows or collected in a PsdSpec, which buildPsd turns into the bytes of a file. No state
 * outlives a call except the fixed table of benchmark files, so equal arguments give equal pixels.
 * Planes and the finished file are held in memory whole, which at the default size means hundreds
 * of megabytes.
 */
#include "synthetic_image.h"

#include <fstream>
#include <stdexcept>

namespace psdbench {

namespace {

// A small fast generator, so that the noise is the same on every run.
struct Noise {
    uint32_t state;
    // A xorshift step: it is reversible, so a non-zero state never becomes zero, while a zero seed
    // would return zero for ever.
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

uint8_t flatValue(uint32_t x, uint32_t y, int channel) {
    // Blocks of 1000 x 750 in a few colours, with one thin stripe.
    uint32_t block = (x / 1000) * 7 + (y / 750) * 3 + static_cast<uint32_t>(channel) * 5;
    // The top 4 rows of every 750 are zero in all channels.
    if (y % 750 < 4) return 0;
    // Keeps the low 8 bits: at x = 1500, y = 760, channel 1 the block number is 7 + 3 + 5 = 15,
    // and 15 * 37 = 555 becomes 43.
    return static_cast<uint8_t>(block * 37);
}

}  // namespace

Bytes plane8(Look look, uint32_t width, uint32_t height, int channel) {
    Bytes p(static_cast<size_t>(width) * height);
    // Each channel starts from its own seed; with a shared one, all channels would carry identical
    // noise.
    Noise noise{0x9E3779B9u + static_cast<uint32_t>(channel) * 7919u};
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t *row = p.data() + static_cast<size_t>(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            if (look == Look::Flat) {
                row[x] = flatValue(x, y, channel);
                continue;
            }
            // Gradients that turn with the channel and overshoot a little, so
            // that a few per cent clip to flat runs; noise of -16 .. +15.
            uint32_t base = channel == 0 ? x * 310 / width : channel == 1 ? y * 310 / height
                                                                           : (x + y) * 310 / (width + height);
            // The casts come before the subtraction because unsigned values would wrap below zero.
            // The base runs from 0 to 309, so v lies between -43 and 297: at the left edge of
            // channel 0 it is at most -12 and clips to 0.
            int v = static_cast<int>(base) - 27 + static_cast<int>(noise.next() >> 27) - 16;
            row[x] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return p;
}

Bytes plane16(Look look, uint32_t width, uint32_t height) {
    Bytes p(static_cast<size_t>(width) * height * 2);
    Noise noise{0x2545F491u};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Multiplying by 257 repeats the byte in both halves, 43 becoming 0x2B2B. The photo
            // ramp adds noise of 0 to 255, and the mask wraps sums above 65535: 65526 + 255 gives
            // 245. The product x * 65535 fits 32 bits up to x = 65537.
            uint32_t v = look == Look::Flat ? flatValue(x, y, 0) * 257u
                                            : (x * 65535u / width + (noise.next() >> 24)) & 0xFFFF;
            size_t at = (static_cast<size_t>(y) * width + x) * 2;
            p[at] = static_cast<uint8_t>(v >> 8);
            p[at + 1] = static_cast<uint8_t>(v);
        }
    return p;
}

// Takes 8-bit samples, and each plane must hold at least the given number of pixels. With three
// planes, pixel 1 fills bytes 3, 4 and 5.
Bytes interleave(const std::vector<Bytes> &planes, size_t pixels) {
    Bytes out(pixels * planes.size());
    for (size_t c = 0; c < planes.size(); ++c)
        for (size_t i = 0; i < pixels; ++i) out[i * planes.size() + c] = planes[c][i];
    return out;
}

const std::vector<BenchFile> &benchFiles() {
    // Each row gives name, mode, depth, channels, look, compression and delivered bits. Callers
    // keep references to the entries, so the table must not change after it is built.
    static const std::vector<BenchFile> files = {
        {"photo-rle", 3, 8, 3, Look::Photo, 1, 24}, {"flat-rle", 3, 8, 3, Look::Flat, 1, 24},
        {"photo-raw", 3, 8, 3, Look::Photo, 0, 24}, {"flat-raw", 3, 8, 3, Look::Flat, 0, 24},
        {"gray16-rle", 1, 16, 1, Look::Photo, 1, 16}, {"cmyk-rle", 4, 8, 4, Look::Photo, 1, 24},
    };
    return files;
}

void writeBenchPsd(const BenchFile &file, const std::string &path, uint32_t width, uint32_t height) {
    psdtest::PsdSpec spec;
    spec.mode = file.mode;
    spec.depth = file.depth;
    spec.channels = file.channels;
    spec.width = width;
    spec.height = height;
    spec.compression = file.compression;
    psdtest::ImageResource resolution;
    resolution.id = 1005;
    resolution.data = psdtest::resolutionData(300, 1, 300, 1);
    spec.resources.push_back(resolution);
    // plane16 takes no channel, so a 16-bit entry with several channels would get identical
    // planes; the one in the table has a single channel.
    for (int c = 0; c < file.channels; ++c)
        spec.planes.push_back(file.depth == 16 ? plane16(file.look, width, height) : plane8(file.look, width, height, c));
    Bytes bytes = psdtest::buildPsd(spec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeLayeredBenchPsd(uint16_t compression, const std::string &path, uint32_t width, uint32_t height) {
    psdtest::PsdSpec spec;
    spec.mode = 3;
    spec.channels = 3;
    spec.width = width;
    spec.height = height;
    // The composite is run-length coded in both variants; the compression argument reaches the
    // layer channels alone.
    spec.compression = 1;
    for (int c = 0; c < 3; ++c) spec.planes.push_back(plane8(Look::Flat, width, height, c));
    auto layer = [&](uint32_t layerWidth, Look look) {
        psdtest::Layer l;
        l.bottom = static_cast<int32_t>(height);
        l.right = static_cast<int32_t>(layerWidth);
        for (int16_t id : {-1, 0, 1, 2}) {
            psdtest::LayerChannel ch;
            ch.id = id;
            ch.compression = compression;
            // Transparency: a smooth ramp, as soft edges make it.
            ch.plane = plane8(look, layerWidth, height, id < 0 ? 2 : id);
            // Moved, since a full-size plane is 48,000,000 bytes and a copy would double that for
            // a moment.
            l.channels.push_back(std::move(ch));
        }
        l.name = "layer";
        return l;
    };
    // The order fixes the indices: the narrow layers, 1000 pixels wide at the default size, are 0
    // and 1, and the full-width one is benchLayerIndex, 2.
    spec.layers.push_back(layer(width / 8, Look::Photo));
    spec.layers.push_back(layer(width / 8, Look::Flat));
    spec.layers.push_back(layer(width, Look::Photo));
    Bytes bytes = psdtest::buildPsd(spec);
    // The file's bytes are complete here, so the planes, 384,000,000 bytes at the default size,
    // are dropped before writing.
    spec = {};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace psdbench
