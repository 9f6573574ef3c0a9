// The manifest that `psdtool layers` writes beside the files it takes out of
// a document, read back for `psdtool create --manifest`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace psdtool {

struct ManifestLayer {
    std::optional<std::string> file;  // the file to open (see ConfinedFolder); none: an empty layer
    int32_t left = 0;
    int32_t top = 0;
    uint8_t opacity = 255;
    uint8_t clipping = 0;
    std::array<char, 4> blendMode{'n', 'o', 'r', 'm'};
};

struct Manifest {
    int32_t width = 0;   // the document's canvas
    int32_t height = 0;
    std::optional<std::string> composite;  // the file to open, when the manifest names one
    std::vector<ManifestLayer> layers;     // bottom first
};

// Reads and checks a manifest, within the bounds of manifest_json.h; its file
// names must be regular files in its folder unless `allowOutside`. Throws
// ToolError naming the file and the field.
Manifest readManifest(const std::string &path, bool allowOutside = false);

}  // namespace psdtool
