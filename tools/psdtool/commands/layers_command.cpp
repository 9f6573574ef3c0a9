#include "commands/layers_command.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "document/composite_export.h"
#include "document/file_probe.h"
#include "document/layer_export.h"
#include "files/output_folder.h"
#include "files/utf8_path.h"
#include "formats/manifest.h"
#include "formats/manifest_json.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

namespace fs = std::filesystem;

constexpr const char *kCompositeName = "composite.png";
constexpr const char *kManifestName = "manifest.json";

// "layer-007.png": at least three digits, so that names sort in layer order.
std::string layerFileName(int32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "layer-%03d.png", static_cast<int>(index));
    return name;
}

// Every name the command may write, so that none is found taken by a link or the like halfway.
std::vector<std::string> layersOutputNames(uint32_t layerCount) {
    std::vector<std::string> names = {kCompositeName, kManifestName};
    for (uint32_t i = 0; i < layerCount; ++i) names.push_back(layerFileName(static_cast<int32_t>(i)));
    return names;
}

// The source as given when absolute; a relative one as seen from the manifest's
// folder, so that every relative path in the manifest starts there.
std::string sourceForManifest(const std::string &file, const fs::path &outDir) {
    const fs::path given = utf8Path(file);
    if (given.is_absolute()) return file;
    std::error_code error;
    const fs::path source = fs::absolute(given, error).lexically_normal();
    const fs::path dir = fs::absolute(outDir, error).lexically_normal();
    const fs::path relative = source.lexically_relative(dir);
    return utf8Name((relative.empty() ? source : relative).generic_u8string());
}

}  // namespace

int runLayers(const LayersOptions &options) {
    const Probe document = probeFile(options.file, std::nullopt);
    if (document.status != FLT_SUCCESS) throw statusError(options.file, document.status);
    const fs::path dir = utf8Path(options.outDir);
    prepareOutputFolder(dir, layersOutputNames(document.info.LayerCount),
                        [](const fs::path &folder) { return isLayersManifest(folder / kManifestName); });

    Manifest manifest;
    manifest.source = sourceForManifest(options.file, dir);
    manifest.width = document.info.Width;
    manifest.height = document.info.Height;
    manifest.bitsPerPixel = document.info.BitsPerPixel;
    manifest.composite = kCompositeName;
    const CompositeExport composite =
        exportComposite(options.file, utf8Name(dir / kCompositeName), OutputName::MadeUp, OutputFormat::Png, false);
    if (!composite.note.empty()) std::cerr << "psdtool: note: " << composite.note << "\n";

    for (uint32_t i = 0; i < document.info.LayerCount; ++i) {
        const auto index = static_cast<int32_t>(i);
        const std::string fileName = layerFileName(index);
        const std::string source = options.file + " (layer " + std::to_string(index) + ")";
        const LayerExport exported = exportLayer(options.file, index, utf8Name(dir / fileName), OutputName::MadeUp,
                                                 OutputFormat::Png, source);
        ManifestLayer &layer = manifest.layers.emplace_back();
        if (!exported.empty) layer.file = fileName;
        layer.width = exported.width;
        layer.height = exported.height;
        layer.look = exported.look;
        if (exported.empty)
            std::cout << "layer " << index << ": empty, no file\n";
        else
            std::cout << "layer " << index << ": " << fileName << ", " << exported.width << " x " << exported.height
                      << " at " << exported.look.left << "," << exported.look.top << "\n";
    }
    writeManifest(utf8Name(dir / kManifestName), manifest);
    return kExitSuccess;
}

}  // namespace psdtool
