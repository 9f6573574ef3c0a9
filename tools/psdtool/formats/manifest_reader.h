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
    std::optional<std::string> file;  // path resolved against the manifest's folder; none: an empty layer
    int32_t left = 0;
    int32_t top = 0;
    uint8_t opacity = 255;
    uint8_t clipping = 0;
    std::array<char, 4> blendMode{'n', 'o', 'r', 'm'};
};

struct Manifest {
    int32_t width = 0;   // the document's canvas
    int32_t height = 0;
    std::optional<std::string> composite;  // resolved path, when the manifest names one
    std::vector<ManifestLayer> layers;     // bottom first
};

// Reads and checks a manifest; throws ToolError naming the file and the field.
Manifest readManifest(const std::string &path);

}  // namespace psdtool
