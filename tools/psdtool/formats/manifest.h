// The manifest that `psdtool layers` writes beside the files it takes out of
// a document, read back by `psdtool create --manifest`. Its keys live in
// manifest.cpp only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/layer_look.h"

namespace psdtool {

struct ManifestLayer {
    // The layer's image, relative to the manifest's folder when written; when
    // read, the file to open (see ConfinedFolder); none: an empty layer, whose look beyond
    // its place is written as null (the filter does not read it).
    std::optional<std::string> file;
    int32_t width = 0;  // written only: the layer's size
    int32_t height = 0;
    LayerLook look;
};

struct Manifest {
    std::string source;        // written only: the PSD file, as the manifest's folder sees it
    int32_t width = 0;         // the document's canvas
    int32_t height = 0;
    int32_t bitsPerPixel = 0;  // written only: as `info` reports it
    std::optional<std::string> composite;  // the composite image, when the manifest names one
    std::vector<ManifestLayer> layers;     // bottom first; a layer's index is its position
};

// Reads and checks a manifest, within the bounds of manifest_json.h; its file
// names must be regular files in its folder unless `allowOutside`. Throws
// ToolError naming the file and the field.
Manifest readManifest(const std::string &path, bool allowOutside = false);

// Writes `manifest` to `path` through a temporary name; throws ToolError.
void writeManifest(const std::string &path, const Manifest &manifest);

}  // namespace psdtool
