// Checks and conversions of psdtool's command-line values, as CLI11 validators.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "commands/options.h"

namespace psdtool {

// "65536", "64K", "512M", "2G" (powers of 1024, either case) to a whole number of bytes.
std::optional<uint64_t> parseByteSize(const std::string &text);
// Rewrites a byte size to its number of bytes, or says what a size looks like.
CLI::Validator byteSize();

// A PSD file to write: a name ending in .psd (any case), not standard output.
CLI::Validator psdOutputName();

// "FILE@LEFT,TOP" into the file and its place. Without an '@' followed by a
// comma the whole text is the file, at 0,0 ("icon@2x.png"); a place that is
// not two whole numbers throws UsageError naming it.
LayerArgument parseLayerArgument(const std::string &text);

// The first command-line word that should name a command and names none, if any.
std::optional<std::string> unknownCommand(CLI::App &app, int argc, const char *const *argv);

}  // namespace psdtool
