// The expectations kept beside the real-world samples (expected/NAME.json).
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace tooltest {

// (file name, parsed content) of every expectation, sorted by name; empty when
// `samples` has no expected/ folder.
std::vector<std::pair<std::string, nlohmann::json>> sampleExpectations(const std::filesystem::path &samples);

// True when `err` names one of `statuses` as psdtool prints a status ("...: FLT_X (").
bool namesOneOf(const std::string &err, const nlohmann::json &statuses);

}  // namespace tooltest
