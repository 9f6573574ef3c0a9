// How psdtool packs the PNG files it writes.
#pragma once

namespace psdtool {

enum class PngLevel {
    Fast,     // every row Sub, runs only: the quickest file
    Default,  // the filter chosen per row, runs (and matches where a sample shows they pay): about libpng's size, faster
    Small,    // per band the smaller of runs only and zlib's best matching: slower, for the smallest file
};

struct PngSettings {
    PngLevel level = PngLevel::Default;
    unsigned threads = 0;  // bands packed at once; 0: one per processor
};

}  // namespace psdtool
