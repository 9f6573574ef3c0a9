// Runs the psdtool executable and captures what it says.
#pragma once

#include <string>
#include <vector>

namespace tooltest {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs psdtool with `args` (with --check-ledger, so a run that leaves host
// memory, bitmaps or files behind exits 3); `stdinFile` feeds standard input.
ToolRun runTool(const std::vector<std::string> &args, const std::string &stdinFile = "");

// A fresh empty folder in the temporary directory, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path(const std::string &name) const;
    std::vector<std::string> entries() const;  // file names inside, sorted
private:
    std::string dir_;
};

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);
void writeFile(const std::string &path, const std::vector<unsigned char> &bytes);

}  // namespace tooltest
