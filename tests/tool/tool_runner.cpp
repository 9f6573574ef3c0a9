/*
 * Builds a shell command from quoted arguments, runs it with output and errors sent to files in a
 * temporary folder, and reads both back before that folder is removed.
 */
#include "tool_runner.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#ifndef PSDTOOL_PATH
#error "PSDTOOL_PATH names the psdtool executable"
#endif

namespace tooltest {

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string &arg) {
    std::string out = "'";
    for (char c : arg) {
        // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace

ToolRun runTool(const std::vector<std::string> &args, const std::string &stdinFile) {
    TempDir capture;
    // Appended piece by piece: GCC 12 at -O3 warns falsely about `"..." + string`.
    std::string command = quoted(PSDTOOL_PATH);
    command += " --check-ledger";
    for (const std::string &arg : args) {
        command += ' ';
        command += quoted(arg);
    }
    command += " > ";
    command += quoted(capture.path("out"));
    command += " 2> ";
    command += quoted(capture.path("err"));
    command += " < ";
    // Without an input file, psdtool reads end of file at once instead of waiting on the terminal.
    command += quoted(stdinFile.empty() ? "/dev/null" : stdinFile);
    const int status = std::system(command.c_str());
    ToolRun run;
    // A death by signal becomes 128 plus its number, so signal 11 gives 139.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(capture.path("out"));
    run.err = readFile(capture.path("err"));
    return run;
}

}  // namespace tooltest
