// Writes the comparison's input files into a directory: the benchmark PSD
// files, and the photo-like and flat RGB images as PPM and as raw RGB.
// Usage: make_bench_files DIR [WIDTH HEIGHT]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/synthetic_image.h"

int main(int argc, char **argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s DIR [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    // The optional size applies to every file written below, PSD and plain images alike; with DIR
    // alone it is 8000 x 6000.
    const uint32_t width = argc == 4 ? static_cast<uint32_t>(std::atoi(argv[2])) : psdbench::benchWidth;
    const uint32_t height = argc == 4 ? static_cast<uint32_t>(std::atoi(argv[3])) : psdbench::benchHeight;
    std::filesystem::create_directories(dir);
    // The file names come from the same table as the load benchmark's, so the results of both can
    // be matched by name.
    for (const auto &file : psdbench::benchFiles())
        psdbench::writeBenchPsd(file, (dir / (file.name + ".psd")).string(), width, height);
    // Layer 2 of these is the layer benchmark's.
    psdbench::writeLayeredBenchPsd(1, (dir / "layers-photo-rle.psd").string(), width, height);
    psdbench::writeLayeredBenchPsd(0, (dir / "layers-photo-raw.psd").string(), width, height);
    for (auto [look, name] : {std::pair{psdbench::Look::Photo, "photo"}, std::pair{psdbench::Look::Flat, "flat"}}) {
        // Planes 0, 1 and 2 become red, green and blue. At the default size one image takes
        // 144,000,000 bytes, and it is released before the next look is made.
        psdbench::Bytes rgb = psdbench::interleave({psdbench::plane8(look, width, height, 0),
                                                    psdbench::plane8(look, width, height, 1),
                                                    psdbench::plane8(look, width, height, 2)},
                                                   static_cast<size_t>(width) * height);
        std::ofstream raw(dir / (std::string(name) + ".rgb"), std::ios::binary);
        raw.write(reinterpret_cast<const char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        std::ofstream ppm(dir / (std::string(name) + ".ppm"), std::ios::binary);
        // A PPM is this text header followed directly by the same bytes as the raw file; for 8000
        // x 6000 the header is 17 bytes long.
        ppm << "P6\n" << width << " " << height << "\n255\n";
        ppm.write(reinterpret_cast<const char *>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        // One test after the writes also catches a failed open, because a stream's error state
        // stays set.
        if (!raw || !ppm) {
            std::fprintf(stderr, "cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
