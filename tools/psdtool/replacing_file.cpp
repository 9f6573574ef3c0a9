#include "replacing_file.h"

#include <random>
#include <system_error>

#include "tool_error.h"

namespace psdtool {

namespace fs = std::filesystem;

ReplacingFile::ReplacingFile(const std::string &target) : target_(target) {
    // Same folder as the target, so that the rename never crosses file systems;
    // a short name of its own, so that a long target name cannot make it too long.
    std::random_device entropy;
    std::mt19937 random(entropy());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            target_.parent_path() / (".psdtool-" + std::to_string(random() % 1000000000u) + ".tmp");
        std::error_code error;
        if (!fs::exists(candidate, error) && !error) {
            temporary_ = candidate;
            return;
        }
    }
    throw fileError(target, "cannot find a free temporary name beside it");
}

ReplacingFile::~ReplacingFile() {
    if (committed_) return;
    std::error_code ignored;
    fs::remove(temporary_, ignored);
}

void ReplacingFile::commit() {
    std::error_code error;
    fs::rename(temporary_, target_, error);
    if (error) throw fileError(target_.string(), "cannot replace it: " + error.message());
    committed_ = true;
}

}  // namespace psdtool
