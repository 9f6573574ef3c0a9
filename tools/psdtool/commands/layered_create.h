// `psdtool create OUT.psd [IMAGE] --layer FILE[@LEFT,TOP]... | --manifest M`:
// a layered PSD file from images, bottom layer first.
#pragma once

#include "commands/create_command.h"

namespace psdtool {

// Throws UsageError for combinations the command refuses, ToolError for
// files and the filter's failures.
int runLayeredCreate(const CreateOptions &options);

// "FILE@LEFT,TOP" into the file and its place; without a well-formed
// "@LEFT,TOP" at the end the whole text is the file, at 0,0.
struct LayerArgument {
    std::string file;
    int32_t left = 0;
    int32_t top = 0;
};
LayerArgument parseLayerArgument(const std::string &text);

}  // namespace psdtool
