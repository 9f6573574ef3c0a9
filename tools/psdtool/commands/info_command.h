// `psdtool info FILE [--layer N] [--json]`: what the filter's probe says of a file.
#pragma once

#include "commands/options.h"

namespace psdtool {

// Prints the description; returns the exit code.
int runInfo(const InfoOptions &options);

}  // namespace psdtool
