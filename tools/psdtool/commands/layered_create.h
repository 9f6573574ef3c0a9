// `psdtool create OUT.psd [IMAGE] --layer FILE[@LEFT,TOP]... | --manifest M`:
// a layered PSD file from images, bottom layer first.
#pragma once

#include "commands/options.h"

namespace psdtool {

// Throws UsageError for combinations the command refuses, ToolError for
// files and the filter's failures.
int runLayeredCreate(const CreateOptions &options);

}  // namespace psdtool
