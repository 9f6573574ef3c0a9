// Temporary folders and whole-file reads and writes for psdtool's tests.
#pragma once

#include <string>
#include <vector>

namespace tooltest {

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
