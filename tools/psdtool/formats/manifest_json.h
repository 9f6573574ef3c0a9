// A manifest's JSON read within bounds, so that a small hostile file cannot
// make psdtool hold much memory: at most 16 MiB, nested at most 64 levels, at
// most 32767 layers (a PSD's limit, counted as they are read), and only the
// fields psdtool reads kept in the tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace psdtool {

constexpr uint64_t kManifestMaxBytes = uint64_t{16} << 20;
constexpr int kManifestMaxDepth = 64;
constexpr size_t kManifestMaxLayers = 32767;

// Throws ToolError naming `path`: "bad manifest: ..." for what is over a bound
// or not JSON.
nlohmann::json parseManifestJson(const std::string &path);

// Whether `path` holds what `psdtool layers` writes: JSON within the bounds, an
// object with a "source" string and a "layers" array.
bool isLayersManifest(const std::filesystem::path &path);

}  // namespace psdtool
