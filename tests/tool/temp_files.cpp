/*
 * Gives each test a folder of its own and reads or writes whole files as raw bytes. A TempDir
 * creates its folder on construction and deletes it on destruction, so paths taken from it are
 * useful only while it lives.
 */
#include "temp_files.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tooltest {

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    for (;;) {
        fs::path candidate = fs::temp_directory_path() /
                             ("psdtool-test-" + std::to_string(entropy()) + "-" + std::to_string(counter++));
        // Returns false when the folder already exists, and the loop then tries another name;
        // other failures throw.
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
    // Directory iteration has no set order, so sorting lets tests compare the list directly.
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
