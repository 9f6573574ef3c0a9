// The flat save of `create OUT.psd IMAGE`, also what a manifest without
// layers makes: the image's own depth unless --bpp says otherwise, its
// transparency put on white.
#pragma once

#include <string>

#include "commands/options.h"

namespace psdtool {

// Saves `image` ("-": standard input) to options.out with options' --bpp and --dpi.
void saveFlat(const std::string &image, const CreateOptions &options);

}  // namespace psdtool
