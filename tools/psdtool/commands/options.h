// What each command takes from the command line: filled by cli/, read by the
// commands. Defaults here are the command line's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/layer_look.h"
#include "formats/png_settings.h"

namespace psdtool {

// The resolution of a created file whose image names none: what readers assume
// of a file without one.
inline constexpr int32_t kDefaultDpi = 72;

// `psdtool info FILE [--layer N|NAME | --layers] [--json]`
struct InfoOptions {
    std::string file;
    std::optional<std::string> layer;  // an index, or a layer's exact name (document/layer_choice.h)
    bool layers = false;               // every layer's description too
    bool json = false;
};

// `psdtool export FILE OUT [--format png|pam] [--layer N|NAME] [--as-stored]`
struct ExportOptions {
    std::string file;
    std::string out;     // "-" writes PAM to standard output
    std::string format;  // "png" or "pam"; empty: from the extension of `out`
    // A layer (an index from 0, or its exact name) instead of the composite;
    // its transparency channel, when it has one, becomes the image's alpha.
    std::optional<std::string> layer;
    // Every extra channel of the composite as alpha and the samples as stored,
    // instead of alpha only where the file marks transparency, matte removed.
    bool asStored = false;
    PngSettings png;
};

// `psdtool layers FILE OUTDIR`
struct LayersOptions {
    std::string file;
    std::string outDir;
    PngSettings png;
};

// One `--layer FILE[@LEFT,TOP]` of `create`: the image and its look (place
// from the argument, the rest at the defaults).
struct LayerArgument {
    std::string file;
    LayerLook look;
};

// `psdtool create OUT.psd [IMAGE] [--layer FILE[@LEFT,TOP]]...
//  [--manifest M [--allow-outside] [--keep-composite] [--strict]] [--bpp N] [--dpi N]`
struct CreateOptions {
    std::string out;
    std::string image;  // "-" reads standard input; empty: made from the layers
    std::vector<LayerArgument> layers;    // bottom first
    std::optional<std::string> manifest;  // what `psdtool layers` wrote
    // The manifest's composite even when its files changed since `layers`
    // wrote them or it is not the document's picture, with a warning.
    bool keepComposite = false;
    // Refuse (no file) instead of noting what the manifest has and the save cannot keep.
    bool strict = false;
    bool allowOutside = false;            // the manifest may name files outside its folder
    std::optional<int32_t> bitsPerPixel;
    std::optional<int32_t> dpi;
};

}  // namespace psdtool
