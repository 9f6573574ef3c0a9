// Writes a grey 1 x 1 document of COUNT 1 x 1 layers, for bench/layers.sh;
// with "rendered" its composite is marked as not the picture.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/many_layers.h"

int main(int argc, char **argv) {
    const bool rendered = argc == 4 && std::string(argv[3]) == "rendered";
    if (argc != 3 && !rendered) {
        std::fprintf(stderr, "usage: %s COUNT FILE [rendered]\n", argv[0]);
        return 2;
    }
    const psdtest::Bytes psd = psdbench::manyLayers(std::atoi(argv[1]), !rendered);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char *>(psd.data()), static_cast<std::streamsize>(psd.size()));
    return out ? 0 : 1;
}
