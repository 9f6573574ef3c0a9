// Writes the fuzzers' seed corpus with the tests' own PSD writer: every colour
// mode and depth, raw and run-length, layered files, and save requests.
// Usage: fuzz_seed_corpus DIR  (makes DIR/psd and DIR/save)
#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/psd_writer.h"

using psdtest::Bytes;
using psdtest::PsdSpec;

namespace {

// A smooth ramp with a little noise: some runs, mostly literals.
Bytes plane(size_t rowBytes, uint32_t height, unsigned seed) {
    Bytes p(rowBytes * height);
    // Depends on the seed alone, and unsigned arithmetic wraps, so a rerun gives the same bytes.
    unsigned noise = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < height; ++y)
        for (size_t x = 0; x < rowBytes; ++x) {
            noise = noise * 1103515245u + 12345u;
            // The first third of a row holds one repeated value, the rest a ramp plus the top
            // three noise bits, 0 to 7. With 13 bytes a row, bytes 0 to 3 are equal. The cast
            // keeps the low eight bits: seed 7 gives 280, stored as 24.
            p[y * rowBytes + x] = static_cast<uint8_t>((x < rowBytes / 3) ? seed * 40 : x * 9 + y * 5 + (noise >> 29));
        }
    return p;
}

Bytes layerPlane(int32_t width, int32_t height, unsigned seed) {
    // Tested before the casts, which would turn a negative side into a huge size. An empty
    // rectangle gives an empty plane.
    if (width <= 0 || height <= 0) return {};
    return plane(static_cast<size_t>(width), static_cast<uint32_t>(height), seed);
}

void write(const std::filesystem::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

PsdSpec flat(int16_t mode, int16_t depth, int16_t channels, uint32_t width, uint32_t height, uint16_t compression) {
    PsdSpec spec;
    spec.mode = mode;
    spec.depth = depth;
    spec.channels = channels;
    spec.width = width;
    spec.height = height;
    spec.compression = compression;
    if (mode == 2) spec.colorModeData = plane(768, 1, 7);
    psdtest::ImageResource resolution;
    resolution.id = 1005;
    resolution.data = psdtest::resolutionData(72, 1, 28, 2);
    spec.resources.push_back(resolution);
    // The row length comes from spec, so the fields above must be set first. With the channel
    // number as seed, the flat thirds of channels 0, 1 and 2 hold 0, 40 and 80.
    for (int c = 0; c < channels; ++c) spec.planes.push_back(plane(psdtest::channelRowBytes(spec), height, c));
    return spec;
}

// Sizes every channel, masks included, by the layer's own rectangle at one byte a sample. A caller
// with a mask or 16-bit samples must replace those planes afterwards.
psdtest::Layer layer(int32_t top, int32_t left, int32_t bottom, int32_t right, const std::vector<int16_t> &ids,
                     uint16_t compression, unsigned seed) {
    psdtest::Layer l;
    l.top = top;
    l.left = left;
    l.bottom = bottom;
    l.right = right;
    for (int16_t id : ids) {
        psdtest::LayerChannel ch;
        ch.id = id;
        ch.compression = compression;
        // Ids differ, so the channels of a layer differ too. Id -3 makes the cast wrap to the
        // largest unsigned value, and the sum wraps back: seed 5 gives 4.
        ch.plane = layerPlane(right - left, bottom - top, seed + static_cast<unsigned>(id + 2));
        l.channels.push_back(ch);
    }
    l.name = "layer " + std::to_string(seed);
    return l;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const auto psd = root / "psd", save = root / "save";
    std::filesystem::create_directories(psd);
    std::filesystem::create_directories(save);

    struct Flat {
        const char *name;
        int16_t mode, depth, channels;
    };
    // After the name come mode, depth and channel count. gray8a, rgba, rgb6 and cmyk5 store more
    // channels than their colours need.
    static const Flat flats[] = {
        {"bitmap", 0, 1, 1},   {"gray8", 1, 8, 1},   {"gray8a", 1, 8, 2},     {"gray16", 1, 16, 1},
        {"indexed", 2, 8, 1},  {"rgb", 3, 8, 3},     {"rgba", 3, 8, 4},       {"rgb6", 3, 8, 6},
        {"rgb16", 3, 16, 3},   {"cmyk", 4, 8, 4},    {"cmyk5", 4, 8, 5},      {"duotone", 8, 8, 1},
        {"lab", 9, 8, 3},      {"multichannel", 7, 8, 2},
    };
    for (const Flat &f : flats)
        for (uint16_t compression : {0, 1}) {
            PsdSpec spec = flat(f.mode, f.depth, f.channels, 13, 5, compression);
            std::string name = std::string(f.name) + (compression ? "-rle" : "-raw");
            // Written whole first, then shortened in place by a fifth: a file of 1000 bytes keeps
            // its first 800.
            Bytes bytes = psdtest::buildPsd(spec);
            write(psd / (name + ".psd"), bytes);
            // The same file cut inside its image data.
            bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(bytes.size() / 5), bytes.end());
            write(psd / (name + "-cut.psd"), bytes);
        }

    // A row wide enough for runs of every length the packer makes.
    write(psd / "rgb-wide-rle.psd", psdtest::buildPsd(flat(3, 8, 3, 300, 2, 1)));

    struct Layered {
        const char *name;
        int16_t mode, channels;
        // Channel ids as PSD stores them: -1 is transparency and 0 upward the colours. Each list
        // is one longer than channels, which counts the merged image's planes alone.
        std::vector<int16_t> ids;
    };
    static const Layered layereds[] = {
        {"gray", 1, 1, {-1, 0}},
        {"rgb", 3, 3, {-1, 0, 1, 2}},
        {"cmyk", 4, 4, {-1, 0, 1, 2, 3}},
        {"indexed", 2, 1, {-1, 0}},
    };
    for (const Layered &l : layereds)
        for (uint16_t compression : {0, 1}) {
            // The merged image stays run-length coded while the layers take both codings. Depth 8
            // matches the one byte a sample that layer() makes.
            PsdSpec spec = flat(l.mode, 8, l.channels, 12, 8, 1);
            spec.layers.push_back(layer(0, 0, 8, 12, l.ids, compression, 1));
            spec.layers.push_back(layer(2, 3, 6, 10, l.ids, compression, 2));
            // Starts above and left of the canvas: 7 wide and 5 high, of which 4 by 3 pixels lie
            // on it.
            spec.layers.push_back(layer(-2, -3, 3, 4, l.ids, compression, 3));
            std::string name = std::string("layers-") + l.name + (compression ? "-rle" : "-raw");
            write(psd / (name + ".psd"), psdtest::buildPsd(spec));
        }
    {
        // A masked layer (the fifth channel takes the mask's rectangle), a
        // negative layer count and an empty layer.
        PsdSpec spec = flat(3, 8, 3, 10, 6, 0);
        psdtest::Layer masked = layer(1, 1, 5, 9, {-1, 0, 1, 2, -2}, 1, 4);
        masked.hasMask = true;
        masked.maskRect = {0, 0, 3, 5};
        // The rectangle reads top, left, bottom, right, so the mask is 5 wide and 3 high. layer()
        // gave it the layer's 8 by 4, which would disagree with maskRect; back() works because -2
        // is the last id.
        masked.channels.back().plane = layerPlane(5, 3, 9);
        spec.layers.push_back(masked);
        spec.layers.push_back(layer(0, 0, 0, 0, {-1, 0, 1, 2}, 0, 5));
        spec.layers.push_back(layer(0, 0, 6, 10, {0, 1, 2}, 0, 6));
        spec.negativeLayerCount = true;
        write(psd / "layers-masked.psd", psdtest::buildPsd(spec));
    }

    {
        // Channels sized by id: a masked CMYK layer (black after transparency,
        // mask last), a masked layer without transparency, and a layer with a
        // real-mask rectangle, each followed by another layer.
        PsdSpec spec = flat(4, 8, 4, 10, 6, 1);
        psdtest::Layer cmyk = layer(0, 0, 4, 6, {-1, 0, 1, 2, 3, -2}, 1, 1);
        cmyk.hasMask = true;
        cmyk.maskRect = {1, 1, 3, 4};
        // A mask of 3 by 2 in a layer of 6 by 4: a reader that sizes the mask by the layer expects
        // 24 unpacked bytes instead of 6 and loses its place before the next layer.
        cmyk.channels.back().plane = layerPlane(3, 2, 3);
        spec.layers.push_back(cmyk);
        spec.layers.push_back(layer(1, 2, 5, 9, {-1, 0, 1, 2, 3}, 0, 2));
        write(psd / "layers-cmyk-masked.psd", psdtest::buildPsd(spec));

        PsdSpec rgb = flat(3, 8, 3, 10, 6, 0);
        psdtest::Layer noAlpha = layer(0, 0, 5, 7, {0, 1, 2, -2}, 0, 3);
        noAlpha.hasMask = true;
        noAlpha.maskRect = {0, 0, 8, 9};
        noAlpha.channels.back().plane = layerPlane(9, 8, 4);
        psdtest::Layer real = layer(1, 1, 4, 8, {-1, 0, 1, 2, -2, -3}, 1, 5);
        real.hasMask = true;
        real.maskRect = {1, 1, 2, 3};
        real.realMaskRect = std::array<int32_t, 4>{0, 0, 5, 6};
        // Indexes follow the id list: 4 is -2 with maskRect, 2 by 1, and 5 is -3 with
        // realMaskRect, 6 by 5.
        real.channels[4].plane = layerPlane(2, 1, 6);
        real.channels[5].plane = layerPlane(6, 5, 7);
        rgb.layers = {noAlpha, real, layer(0, 0, 2, 3, {-1, 0, 1, 2}, 1, 8)};
        write(psd / "layers-masks-by-id.psd", psdtest::buildPsd(rgb));
    }
    for (int16_t mode : {1, 3})
        for (uint16_t compression : {0, 1}) {
            // 16-bit layers: two bytes a sample.
            PsdSpec spec = flat(mode, 16, mode == 1 ? 1 : 3, 9, 5, compression);
            std::vector<int16_t> ids = mode == 1 ? std::vector<int16_t>{-1, 0} : std::vector<int16_t>{-1, 0, 1, 2};
            psdtest::Layer first = layer(0, 0, 3, 8, ids, compression, 1);
            psdtest::Layer second = layer(1, 1, 5, 4, ids, compression, 2);
            // Doubles the row length layer() used: the first layer gets rows of 16 bytes, the
            // second of 6. This must come before spec.layers copies both.
            for (auto *l : {&first, &second})
                for (auto &ch : l->channels) ch.plane = layerPlane(2 * (l->right - l->left), l->bottom - l->top, 9);
            spec.layers = {first, second};
            write(psd / ("layers16-" + std::string(mode == 1 ? "gray" : "rgb") + (compression ? "-rle" : "-raw") + ".psd"),
                  psdtest::buildPsd(spec));
        }

    // Save requests: depth, shape (orientation, palette kind, main depth),
    // width, height, resolutions, no fault; then the pixel stream.
    struct SaveSeed {
        const char *name;
        // Each goes into the file as one byte, so no side exceeds 255. In layers, 0x2E means two
        // layers with records, transparency and turned bitmaps.
        uint8_t depth, shape, width, height, layers;
    };
    // layers: count in bits 0-1, LayerInfo records 4, transparency 8, a wrong count 0x10,
    // bitmaps stored turned 0x20.
    static const SaveSeed saves[] = {
        {"bitmap-white", 0, 0x04, 17, 4, 0}, {"bitmap-black", 0, 0x06, 9, 3, 0}, {"gray", 1, 0x00, 12, 5, 0},
        {"indexed", 1, 0x02, 12, 5, 0},      {"rgb", 2, 0x08, 10, 4, 0},          {"rgb-bottom-up", 2, 0x09, 7, 3, 0},
        {"rgb-from-8", 2, 0x40, 5, 2, 0},    {"wide", 2, 0x08, 255, 2, 0},        {"empty", 2, 0x08, 4, 0, 0},
        {"bad-depth", 6, 0x08, 4, 4, 0},     {"rgb-layers", 2, 0x08, 9, 6, 0x0E}, {"rgb-full-layer", 2, 0x08, 6, 4, 1},
        {"gray-layers", 1, 0x00, 8, 5, 0x0B}, {"indexed-layer", 1, 0x02, 4, 4, 0x05}, {"bitmap-layer", 0, 0x04, 8, 2, 1},
        {"wrong-count", 2, 0x08, 4, 4, 0x11}, {"rgb-turned-layers", 2, 0x08, 9, 6, 0x2E},
        {"gray-turned-layers", 1, 0x00, 8, 5, 0x2F},
    };
    for (const SaveSeed &s : saves) {
        // Eleven bytes in a fixed order. The resolutions 72 and 150 take two bytes each, and the
        // two zeros after them ask for no fault: faultPlanFrom enables one only on a set top bit.
        Bytes bytes = {s.depth, s.shape, s.width, s.height, 72, 0, 150, 0, 0, 0, s.layers};
        // Runs of 2, 3, 127, 128 and 200, then literals.
        for (uint8_t h : {0x80, 0x81, 0xFD, 0xFE, 0xFF}) {
            bytes.push_back(h);
            bytes.push_back(static_cast<uint8_t>(h * 3));
        }
        bytes.push_back(0x7F);
        // 37 is odd, so the 128 values are all different and no run hides among the literals.
        for (int i = 0; i < 128; ++i) bytes.push_back(static_cast<uint8_t>(i * 37));
        write(save / (std::string(s.name) + ".bin"), bytes);
    }
    return 0;
}
