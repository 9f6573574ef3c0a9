#include "commands/layers_command.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "document/composite_export.h"
#include "document/document_facts.h"
#include "document/file_probe.h"
#include "document/layer_descriptions.h"
#include "document/layer_export.h"
#include "document/refusal_reason.h"
#include "files/file_checksum.h"
#include "files/output_folder.h"
#include "files/utf8_path.h"
#include "formats/manifest.h"
#include "formats/manifest_json.h"
#include "report/status_text.h"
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

// A name this command writes: composite.png or layer-NNN.png, in OUTDIR itself.
bool ourFileName(const std::string &name) {
    if (name == kCompositeName) return true;
    constexpr std::string_view kStart = "layer-", kEnd = ".png";
    if (name.size() < kStart.size() + 3 + kEnd.size() || name.compare(0, kStart.size(), kStart) != 0 ||
        name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0)
        return false;
    const std::string digits = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
    return digits.find_first_not_of("0123456789") == std::string::npos;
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

ManifestError manifestError(const ToolError &error) {
    const int32_t status = error.status();
    return {status != 0 ? statusText(status).name : "", status, error.cause()};
}

// OUTDIR as an earlier run may have left it (prepareOutputFolder has checked
// it): its manifest goes before any file is replaced, so a run that fails
// leaves none that describes another document; the files it listed and this
// run does not write go at the end.
class LayersFolder {
public:
    LayersFolder(fs::path dir, uint32_t layerCount) : dir_(std::move(dir)) {
        prepareOutputFolder(dir_, layersOutputNames(layerCount),
                            [](const fs::path &folder) { return isLayersManifest(folder / kManifestName); });
        const fs::path manifest = dir_ / kManifestName;
        std::error_code error;
        if (!fs::is_regular_file(fs::symlink_status(manifest, error))) return;
        for (const std::string &name : listedFiles(utf8Name(manifest)))
            if (ourFileName(name)) earlier_.insert(name);
        if (!fs::remove(manifest, error) || error) throw fileError(utf8Name(manifest), "cannot remove the earlier manifest");
    }
    std::string path(const std::string &name) const { return utf8Name(dir_ / name); }
    void wrote(const std::string &name) { written_.insert(name); }
    void removeLeftovers() const {
        for (const std::string &name : earlier_)
            if (written_.count(name) == 0) {
                std::error_code error;
                fs::remove(dir_ / name, error);
            }
    }

private:
    fs::path dir_;
    std::set<std::string> earlier_;
    std::set<std::string> written_;
};

// One failure: its line on stderr, and it counts.
struct Failures {
    int layers = 0;
    bool composite = false;
    void report(const ToolError &error) const { std::cerr << "psdtool: " << error.what() << '\n'; }
};

void takeComposite(const LayersOptions &options, const DocumentFacts &facts, LayersFolder &folder,
                   Manifest &manifest, Failures &failures) {
    manifest.compositeStored = facts.realMergedImage.value_or(true);
    try {
        const CompositeExport composite =
            exportComposite(options.file, folder.path(kCompositeName), OutputName::MadeUp,
                            OutputFormat{OutputKind::Png, options.png}, false);
        if (!composite.note.empty()) std::cerr << "psdtool: note: " << composite.note << "\n";
        folder.wrote(kCompositeName);
        manifest.composite = kCompositeName;
        manifest.compositeChecksum = fileCrc32(folder.path(kCompositeName));
    } catch (const ToolError &error) {
        // Export names the file alone; here the line says it was the composite.
        const std::string message = error.what(), given = options.file + ": ";
        failures.report(message.rfind(given, 0) == 0
                            ? ToolError(options.file + " (composite): " + message.substr(given.size()), error.status(),
                                        error.cause())
                            : error);
        failures.composite = true;
        manifest.composite.reset();
        manifest.compositeChecksum.reset();
        manifest.compositeError = manifestError(error);
    }
}

// Writes layer `index` when it has pixels; returns the line to print.
std::string takeLayer(const LayersOptions &options, const Probe &document, const DocumentFacts &facts,
                      int32_t index, const LayerDescriptions &described, LayersFolder &folder,
                      ManifestLayer &layer, Failures &failures) {
    const std::string label = layerLabel(static_cast<size_t>(index), layer);
    const std::string size = std::to_string(layer.width) + " x " + std::to_string(layer.height);
    if (layer.look.groupMarker()) return label + ": no file";
    if ((layer.width == 0 || layer.height == 0) && layer.width >= 0 && layer.height >= 0)
        return label + ": empty (" + size + "), no file";
    const std::string fileName = layerFileName(index);
    const std::string source = options.file + " (layer " + std::to_string(index) + ")";
    try {
        // After a failed walk every layer is loaded by fltLoad, which reads the
        // whole directory, so each names the fault as before.
        const LayerTarget target{index, layer.width, layer.height, layer.look.left, layer.look.top, true,
                                 &described.places[static_cast<size_t>(index)], described.status == FLT_SUCCESS};
        exportDescribedLayer(options.file, document.info, facts, target, folder.path(fileName), OutputName::MadeUp,
                             OutputFormat{OutputKind::Png, options.png}, source);
        folder.wrote(fileName);
        layer.file = fileName;
        layer.checksum = fileCrc32(folder.path(fileName));
    } catch (const ToolError &error) {
        failures.report(error);
        ++failures.layers;
        layer.file.reset();
        layer.checksum.reset();
        layer.error = manifestError(error);
        return label + ": failed, no file";
    }
    return label + ": " + fileName + ", " + size + " at " + std::to_string(layer.look.left) + "," +
           std::to_string(layer.look.top);
}

std::string failureSummary(const Failures &failures, size_t layerCount) {
    std::string what;
    if (failures.composite) what = "the composite";
    if (failures.layers > 0)
        what += (what.empty() ? "" : " and ") + std::to_string(failures.layers) + " of " + std::to_string(layerCount) +
                (layerCount == 1 ? " layer" : " layers");
    return what + " failed; every other file is written and " + kManifestName + " records the failures";
}

}  // namespace

int runLayers(const LayersOptions &options) {
    // A 16-bit CMYK document passes for its layers; its composite fails below.
    const Probe document = probeLayerDocument(options.file, std::nullopt);
    const DocumentFacts facts = readDocumentFacts(options.file);
    if (document.status != FLT_SUCCESS)
        throw refusalError(options.file, document.status, loadRefusalReason(facts, document.status, std::nullopt));
    const LayerDescriptions described = describeLayers(options.file);

    const fs::path dir = utf8Path(options.outDir);
    LayersFolder folder(dir, document.info.LayerCount);
    Manifest manifest;
    manifest.source = sourceForManifest(options.file, dir);
    manifest.width = document.info.Width;
    manifest.height = document.info.Height;
    manifest.bitsPerPixel = document.info.BitsPerPixel;
    Failures failures;
    takeComposite(options, facts, folder, manifest, failures);

    manifest.layers = described.layers;
    for (uint32_t i = 0; i < document.info.LayerCount; ++i) {
        const auto index = static_cast<int32_t>(i);
        if (i >= manifest.layers.size()) {
            // The walk stopped before this layer: its record could not be read.
            const ToolError error = refusalError(options.file + " (layer " + std::to_string(index) + ")",
                                                 described.status,
                                                 loadRefusalReason(facts, described.status, index));
            failures.report(error);
            ++failures.layers;
            manifest.layers.emplace_back().error = manifestError(error);
            std::cout << "layer " << index << ": failed, no file\n";
            continue;
        }
        std::cout << takeLayer(options, document, facts, index, described, folder, manifest.layers[i], failures)
                  << '\n';
    }
    writeManifest(folder.path(kManifestName), manifest);
    folder.removeLeftovers();
    if (failures.composite || failures.layers > 0) {
        std::cerr << "psdtool: " << options.file << ": " << failureSummary(failures, manifest.layers.size()) << '\n';
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace psdtool
