// Reads an input image, PNG or Netpbm, whichever its first bytes say.
#pragma once

#include <string>

#include "formats/image.h"

namespace psdtool {

// `name` "-" reads standard input. The rows go to `target`. Throws ToolError.
Image readImage(const std::string &name, PixelTarget &target);

}  // namespace psdtool
