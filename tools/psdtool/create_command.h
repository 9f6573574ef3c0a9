// `psdtool create OUT.psd IMAGE [--bpp 1|8|24] [--dpi N]`: a PNG or Netpbm
// image saved as a flat PSD file through fltSave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace psdtool {

struct CreateOptions {
    std::string out;
    std::string image;  // "-" reads standard input
    std::optional<int32_t> bitsPerPixel;
    std::optional<int32_t> dpi;
};

int runCreate(const CreateOptions &options);

}  // namespace psdtool
