// Reads an input image, PNG or Netpbm, whichever its first bytes say.
#pragma once

#include <string>

#include "image.h"

namespace psdtool {

// `name` "-" reads standard input. Throws ToolError.
Image readImage(const std::string &name);

}  // namespace psdtool
