// psdtool's command line: parses it, applies the host limits, runs a command.
#pragma once

namespace psdtool {

// Returns the process exit code: 0 success, 1 failure, 2 usage error.
int runCommandLine(int argc, char **argv);

}  // namespace psdtool
