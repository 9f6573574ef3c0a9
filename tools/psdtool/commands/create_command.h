// `psdtool create OUT.psd IMAGE [--bpp 1|8|24] [--dpi N]`: a PNG or Netpbm
// image saved as a flat PSD file through fltSave; with --layer or --manifest
// a layered one (layered_create.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace psdtool {

struct CreateOptions {
    std::string out;
    std::string image;  // "-" reads standard input; empty: made from the layers
    std::vector<std::string> layers;      // FILE[@LEFT,TOP], bottom first
    std::optional<std::string> manifest;  // what `psdtool layers` wrote
    bool allowOutside = false;            // the manifest may name files outside its folder
    std::optional<int32_t> bitsPerPixel;
    std::optional<int32_t> dpi;
};

int runCreate(const CreateOptions &options);

}  // namespace psdtool
