// Writes the comparison's input files into a directory: the benchmark PSD
// files, the layered ones (layer-rle, layer-raw), and the photo-like and flat
// RGB images as PPM and as raw RGB.
// Usage: make_bench_files DIR [WIDTH HEIGHT]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/synthetic_image.h"

namespace {

// An RGB document whose third layer (index 2) is a photo-like layer of the
// document's size with a transparency channel, behind two small earlier
// layers, so that loading it walks past their channel data.
void writeLayerBenchPsd(const std::filesystem::path &path, uint16_t compression, uint32_t width, uint32_t height) {
    psdtest::PsdSpec spec;
    spec.width = width;
    spec.height = height;
    spec.compression = 1;
    for (int c = 0; c < 3; ++c) spec.planes.push_back(psdbench::plane8(psdbench::Look::Flat, width, height, c));
    auto layer = [&](int32_t top, int32_t left, uint32_t w, uint32_t h, psdbench::Look look) {
        psdtest::Layer l;
        l.top = top, l.left = left, l.bottom = top + static_cast<int32_t>(h), l.right = left + static_cast<int32_t>(w);
        l.name = "layer";
        // Transparency from the third gradient, colour from the three others.
        for (int16_t id : {-1, 0, 1, 2})
            l.channels.push_back({id, psdbench::plane8(look, w, h, id < 0 ? 2 : id), compression, std::nullopt});
        return l;
    };
    spec.layers.push_back(layer(10, 20, width / 8, height / 8, psdbench::Look::Flat));
    spec.layers.push_back(layer(100, 200, width / 4, height / 4, psdbench::Look::Photo));
    spec.layers.push_back(layer(0, 0, width, height, psdbench::Look::Photo));
    const psdbench::Bytes bytes = psdtest::buildPsd(spec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s DIR [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const uint32_t width = argc == 4 ? static_cast<uint32_t>(std::atoi(argv[2])) : psdbench::benchWidth;
    const uint32_t height = argc == 4 ? static_cast<uint32_t>(std::atoi(argv[3])) : psdbench::benchHeight;
    std::filesystem::create_directories(dir);
    for (const auto &file : psdbench::benchFiles())
        psdbench::writeBenchPsd(file, (dir / (file.name + ".psd")).string(), width, height);
    writeLayerBenchPsd(dir / "layer-rle.psd", 1, width, height);
    writeLayerBenchPsd(dir / "layer-raw.psd", 0, width, height);
    for (auto [look, name] : {std::pair{psdbench::Look::Photo, "photo"}, std::pair{psdbench::Look::Flat, "flat"}}) {
        psdbench::Bytes rgb = psdbench::interleave({psdbench::plane8(look, width, height, 0),
                                                    psdbench::plane8(look, width, height, 1),
                                                    psdbench::plane8(look, width, height, 2)},
                                                   static_cast<size_t>(width) * height);
        std::ofstream raw(dir / (std::string(name) + ".rgb"), std::ios::binary);
        raw.write(reinterpret_cast<const char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        std::ofstream ppm(dir / (std::string(name) + ".ppm"), std::ios::binary);
        ppm << "P6\n" << width << " " << height << "\n255\n";
        ppm.write(reinterpret_cast<const char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        if (!raw || !ppm) {
            std::fprintf(stderr, "cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
