// Runs the psdtool executable and captures what it says.
#pragma once

#include <string>
#include <vector>

#include "temp_files.h"

namespace tooltest {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs psdtool with `args` (with --check-ledger, so a run that leaves host
// memory, bitmaps or files behind exits 3); `stdinFile` feeds standard input.
ToolRun runTool(const std::vector<std::string> &args, const std::string &stdinFile = "");

}  // namespace tooltest
