/*
 * Loads the JSON expectations beside the samples and matches a printed error against the statuses
 * they allow.
 */
#include "sample_expectations.h"

#include <algorithm>
#include <fstream>

namespace tooltest {

std::vector<std::pair<std::string, nlohmann::json>> sampleExpectations(const std::filesystem::path &samples) {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    // The error_code overload makes a missing folder an empty result instead of an exception.
    if (!std::filesystem::is_directory(samples / "expected", error)) return {};
    for (const auto &entry : std::filesystem::directory_iterator(samples / "expected"))
        if (entry.path().extension() == ".json") paths.push_back(entry.path());
    // Directory iteration has no fixed order; sorting keeps runs comparable.
    std::sort(paths.begin(), paths.end());
    std::vector<std::pair<std::string, nlohmann::json>> out;
    for (const auto &path : paths) {
        std::ifstream in(path);
        out.emplace_back(path.filename().string(), nlohmann::json::parse(in));
    }
    return out;
}

// The punctuation on both sides forces a whole-name match; an empty list gives false.
bool namesOneOf(const std::string &err, const nlohmann::json &statuses) {
    for (const auto &status : statuses)
        if (err.find(": " + status.get<std::string>() + " (") != std::string::npos) return true;
    return false;
}

}  // namespace tooltest
