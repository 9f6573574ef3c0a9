#include "commands/layers_command.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "commands/export_command.h"
#include "files/file_stream.h"
#include "commands/layer_export.h"
#include "document/file_probe.h"
#include "files/replacing_file.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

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

void writeManifest(const fs::path &path, const Json &manifest) {
    ReplacingFile replacing(path.string());
    {
        FileStream out(replacing.temporaryName(), FileStream::Mode::Write, path.string());
        // Names and blend keys need not be UTF-8; such bytes become U+FFFD.
        const std::string text = manifest.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';
        out.write(text.data(), text.size());
        out.close();
    }
    replacing.commit();
}

Json layerEntry(int32_t index, const LayerExport &exported, const std::string &fileName) {
    Json entry;
    entry["index"] = index;
    entry["file"] = exported.empty ? Json(nullptr) : Json(fileName);
    entry["left"] = exported.left;
    entry["top"] = exported.top;
    entry["width"] = exported.width;
    entry["height"] = exported.height;
    // The filter reads an empty layer's record no further than its rectangle.
    if (exported.empty) {
        entry["opacity"] = nullptr;
        entry["clipping"] = nullptr;
        entry["blendMode"] = nullptr;
    } else {
        entry["opacity"] = exported.layer.opacity;
        entry["clipping"] = exported.layer.clipping;
        entry["blendMode"] = std::string(exported.layer.blendModeKey, sizeof exported.layer.blendModeKey);
    }
    return entry;
}

}  // namespace

int runLayers(const LayersOptions &options) {
    const Probe document = probeFile(options.file, std::nullopt);
    if (document.status != FLT_SUCCESS) throw statusError(options.file, document.status);
    const fs::path dir(options.outDir);
    makeFolder(dir);

    ExportOptions composite;
    composite.file = options.file;
    composite.out = (dir / "composite.png").string();
    composite.format = "png";
    composite.png = options.png;
    runExport(composite);

    Json layers = Json::array();
    for (uint32_t i = 0; i < document.info.LayerCount; ++i) {
        const auto index = static_cast<int32_t>(i);
        const std::string fileName = layerFileName(index);
        const std::string source = options.file + " (layer " + std::to_string(index) + ")";
        ExportOptions layer;
        layer.file = options.file;
        layer.out = (dir / fileName).string();
        layer.format = "png";
        layer.png = options.png;
        const LayerExport exported = exportLayer(layer, index, source);
        layers.push_back(layerEntry(index, exported, fileName));
        if (exported.empty)
            std::cout << "layer " << index << ": empty, no file\n";
        else
            std::cout << "layer " << index << ": " << fileName << ", " << exported.width << " x " << exported.height
                      << " at " << exported.left << "," << exported.top << "\n";
    }

    Json manifest;
    manifest["source"] = sourceForManifest(options.file, dir);
    manifest["width"] = document.info.Width;
    manifest["height"] = document.info.Height;
    manifest["bitsPerPixel"] = document.info.BitsPerPixel;
    manifest["composite"] = "composite.png";
    manifest["layers"] = std::move(layers);
    writeManifest(dir / "manifest.json", manifest);
    return kExitSuccess;
}

}  // namespace psdtool
