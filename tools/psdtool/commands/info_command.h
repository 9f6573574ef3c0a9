// `psdtool info FILE [--layer N] [--json]`: what the filter's probe says of a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace psdtool {

struct InfoOptions {
    std::string file;
    std::optional<int32_t> layer;
    bool json = false;
};

// Prints the description; returns the exit code.
int runInfo(const InfoOptions &options);

}  // namespace psdtool
