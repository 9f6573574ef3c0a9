// `psdtool create OUT.psd IMAGE [--bpp 1|8|24] [--dpi N]`: a PNG or Netpbm
// image saved as a flat PSD file through fltSave; with --layer or --manifest
// a layered one (layered_create.h).
#pragma once

#include "commands/options.h"

namespace psdtool {

int runCreate(const CreateOptions &options);

}  // namespace psdtool
