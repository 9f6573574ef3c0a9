// The manifest that `psdtool layers` writes beside the files it takes out of
// a document, read back by `psdtool create --manifest`. Its keys live in
// manifest.cpp only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/layer_look.h"
#include "formats/manifest_json.h"

namespace psdtool {

// Why the composite or a layer was not written, in the filter's terms.
struct ManifestError {
    std::string status;  // "FLT_READ_FAILED"; empty (written null) for a failure not the filter's
    int32_t code = 0;    // -7; 0 (written null) for a failure not the filter's
    std::string reason;  // the message psdtool printed for it
};

// A layer mask's rectangle and the colour outside it, as stored (not carried
// by a save: the manifest says it was there).
struct ManifestMask {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t defaultColor = 0;
};

struct ManifestLayer {
    // The layer's image, relative to the manifest's folder when written; when
    // read, the file to open (see ConfinedFolder); none: an empty layer, a
    // group marker, or a layer that failed (then `error` says why).
    std::optional<std::string> file;
    std::optional<uint32_t> checksum;  // CRC-32 of the written file's bytes
    std::optional<ManifestError> error;
    int32_t width = 0;  // the layer's stored size (an empty layer keeps it, e.g. 0 x 3)
    int32_t height = 0;
    LayerLook look;
    std::optional<ManifestMask> mask;
    bool effects = false;     // a layer effects block is present
    bool type = false;        // a type block is present: the pixels are rendered text
    bool vectorMask = false;  // a vector mask block is present
};

struct Manifest {
    std::string source;        // the PSD file, as the manifest's folder sees it
    int32_t width = 0;         // the document's canvas
    int32_t height = 0;
    int32_t bitsPerPixel = 0;  // as `info` reports it
    std::optional<std::string> composite;  // the composite image, when the manifest names one
    std::optional<uint32_t> compositeChecksum;  // CRC-32 of the composite file's bytes, when written
    bool compositeStored = true;  // false: image resource 1057 says the file holds no real merged image
    std::optional<ManifestError> compositeError;  // the composite failed (then `composite` is none)
    std::vector<ManifestLayer> layers;     // bottom first; a layer's index is its position
    // Read only: keys the reader does not know, as paths ("layers[3].nmae").
    std::vector<std::string> unknownKeys;
};

// Reads and checks a manifest, within the bounds of manifest_json.h; its file
// names must be regular files in its folder unless `allowOutside`. Throws
// ToolError naming the file and the field. A manifest that records failures
// (an "error" entry) is refused, naming them: it describes a document that was
// not taken apart whole.
Manifest readManifest(const std::string &path, bool allowOutside = false);

// Writes `manifest` to `path` through a temporary name; throws ToolError.
void writeManifest(const std::string &path, const Manifest &manifest);

// Every key the reader takes (the others are reported in Manifest::unknownKeys).
const ManifestKeys &manifestKeys();

// Layer `index`'s entry as the manifest writes it (`info --layers --json` shows the same).
nlohmann::ordered_json manifestLayerJson(size_t index, const ManifestLayer &layer);

// The file names an earlier manifest at `path` lists ("composite" and each
// layer's "file"), as written; whatever cannot be read lists nothing.
std::vector<std::string> listedFiles(const std::string &path);

// "crc32:0a1b2c3d", as the manifest writes a checksum.
std::string checksumText(uint32_t crc);

}  // namespace psdtool
