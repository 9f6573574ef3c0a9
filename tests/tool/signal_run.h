// Runs psdtool and interrupts it once it has made a temporary file, for the
// tests that nothing is left behind.
#pragma once

#include <string>
#include <vector>

#include "tool_runner.h"

namespace tooltest {

struct Interrupted {
    bool sawTemporary = false;  // a ".psdtool-" entry appeared in the folder
    int exitCode = -1;          // as psdtool exited; -1 when it did not exit normally
};

// Starts psdtool with `args`, waits (up to a minute) for its temporary file
// or folder in `dir`, then sends it `signalNumber` and waits for it.
Interrupted interruptWhileWriting(const std::vector<std::string> &args, const TempDir &dir, int signalNumber);

}  // namespace tooltest
