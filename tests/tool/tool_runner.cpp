/*
 * Runs the tool through a POSIX shell and returns its exit code and both output streams. runTool
 * builds one quoted command line, sends the streams to files in a TempDir of its own and reads
 * them back before that folder is removed. Tests use TempDir for their own files too, and readFile
 * and writeFile move whole files as unchanged bytes.
 */
#include "tool_runner.h"

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifndef PSDTOOL_PATH
#error "PSDTOOL_PATH names the psdtool executable"
#endif

namespace tooltest {

namespace fs = std::filesystem;

namespace {

// Between single quotes the shell treats only the quote itself as special, so it is closed,
// escaped and reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string &arg) {
    std::string out = "'";
    for (char c : arg) {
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
    // With no input file, a tool that reads standard input meets the end at once and does not wait
    // on a terminal.
    command += quoted(stdinFile.empty() ? "/dev/null" : stdinFile);
    const int status = std::system(command.c_str());
    ToolRun run;
    // A death by signal is reported the way shells do it: signal 9 gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(capture.path("out"));
    run.err = readFile(capture.path("err"));
    return run;
}

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    for (;;) {
        fs::path candidate = fs::temp_directory_path() /
                             ("psdtool-test-" + std::to_string(entropy()) + "-" + std::to_string(counter++));
        // create_directory returns false for a folder that already exists, so a name clash leads
        // to another try and never to a shared folder.
        if (fs::create_directory(candidate)) {
            dir_ = candidate.string();
            return;
        }
    }
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::string TempDir::path(const std::string &name) const { return (fs::path(dir_) / name).string(); }

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

void writeFile(const std::string &path, const std::vector<unsigned char> &bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace tooltest
