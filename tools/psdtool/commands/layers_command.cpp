#include "commands/layers_command.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "document/composite_export.h"
#include "document/file_probe.h"
#include "document/layer_export.h"
#include "formats/manifest.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

namespace fs = std::filesystem;

constexpr const char *kCompositeName = "composite.png";

// "layer-007.png": at least three digits, so that names sort in layer order.
std::string layerFileName(int32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "layer-%03d.png", static_cast<int>(index));
    return name;
}

// The source as given when absolute; a relative one as seen from the manifest's
// folder, so that every relative path in the manifest starts there.
std::string sourceForManifest(const std::string &file, const fs::path &outDir) {
    const fs::path given(file);
    if (given.is_absolute()) return file;
    std::error_code error;
    const fs::path source = fs::absolute(given, error).lexically_normal();
    const fs::path dir = fs::absolute(outDir, error).lexically_normal();
    const fs::path relative = source.lexically_relative(dir);
    return relative.empty() ? source.generic_string() : relative.generic_string();
}

void makeFolder(const fs::path &dir) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (error || !fs::is_directory(dir, error)) throw fileError(dir.string(), "cannot create the folder");
}

}  // namespace

int runLayers(const LayersOptions &options) {
    const Probe document = probeFile(options.file, std::nullopt);
    if (document.status != FLT_SUCCESS) throw statusError(options.file, document.status);
    const fs::path dir(options.outDir);
    makeFolder(dir);

    Manifest manifest;
    manifest.source = sourceForManifest(options.file, dir);
    manifest.width = document.info.Width;
    manifest.height = document.info.Height;
    manifest.bitsPerPixel = document.info.BitsPerPixel;
    manifest.composite = kCompositeName;
    const CompositeExport composite = exportComposite(options.file, (dir / kCompositeName).string(), OutputFormat::Png, false);
    if (!composite.note.empty()) std::cerr << "psdtool: note: " << composite.note << "\n";

    for (uint32_t i = 0; i < document.info.LayerCount; ++i) {
        const auto index = static_cast<int32_t>(i);
        const std::string fileName = layerFileName(index);
        const std::string source = options.file + " (layer " + std::to_string(index) + ")";
        const LayerExport exported = exportLayer(options.file, index, (dir / fileName).string(), OutputFormat::Png, source);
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
    writeManifest((dir / "manifest.json").string(), manifest);
    return kExitSuccess;
}

}  // namespace psdtool
