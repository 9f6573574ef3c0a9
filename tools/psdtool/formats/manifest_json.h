// A manifest's JSON read within bounds, so that a small hostile file cannot
// make psdtool hold much memory: at most 16 MiB, nested at most 64 levels, at
// most 32767 layers (a PSD's limit, counted as they are read), and only the
// containers psdtool reads filled in the tree (the keys it does not know stay,
// their containers kept empty, so that they can be named).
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
