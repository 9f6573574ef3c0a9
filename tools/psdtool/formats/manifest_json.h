// A manifest's JSON read within bounds, so that a small hostile file cannot
// make psdtool hold much memory: at most 16 MiB, nested at most 64 levels, at
// most 32767 layers (a PSD's limit, counted as they are read), and only the
// fields psdtool reads kept in the tree (the others are listed instead).
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace psdtool {

constexpr uint64_t kManifestMaxBytes = uint64_t{16} << 20;
constexpr int kManifestMaxDepth = 64;
constexpr size_t kManifestMaxLayers = 32767;

// The keys the reader takes: of the document, of a layer entry, and of the
// objects that are fields of either (the mask, the errors).
struct ManifestKeys {
    std::vector<std::string_view> document;
    std::vector<std::string_view> layer;
    struct Object {
        std::string_view field;
        std::vector<std::string_view> keys;
    };
    std::vector<Object> objects;
};

// Throws ToolError naming `path`: "bad manifest: ..." for what is over a bound
// or not JSON. Keys not among `keys` are dropped, each added to `unknown` as
// its path ("extra", "layers[3].nmae", "layers[0].mask.colour").
nlohmann::json parseManifestJson(const std::string &path, const ManifestKeys &keys,
                                 std::vector<std::string> *unknown = nullptr);

// Whether `path` holds what `psdtool layers` writes: JSON within the bounds, an
// object with a "source" string and a "layers" array.
bool isLayersManifest(const std::filesystem::path &path);

}  // namespace psdtool
