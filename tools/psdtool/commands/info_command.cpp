/*
 * Describes a PSD file from three sources: the filter's probe, the facts read from the document
 * itself and, with --layers, a walk over its layers. runInfo gathers them in that order and prints
 * them as one JSON object or as text lines. A refusal is thrown only after printing, so a caller
 * gets both what could be learned and a failing exit status. The JSON and text forms are built by
 * separate helpers, so a new fact has to be added to each.
 */
#include "commands/info_command.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "document/document_facts.h"
#include "document/file_probe.h"
#include "document/layer_choice.h"
#include "document/layer_descriptions.h"
#include "document/refusal_reason.h"
#include "formats/manifest.h"
#include "report/status_text.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

// The field is a fixed array that may be filled to its end without a terminator, so the length is
// bounded by its size.
std::string compressionText(const ImageFileInfo &info) {
    return std::string(info.Compression, strnlen(info.Compression, sizeof info.Compression));
}

// File names in messages need not be UTF-8; such bytes become U+FFFD.
std::string dumpLine(const nlohmann::ordered_json &object) {
    // An indent of -1 keeps the object on one line. The library's default error handler would
    // throw on a byte that is not UTF-8, and nothing would be printed.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

// An ordered_json keeps keys in the order they are first assigned, so the order of these
// statements is the order in the output.
nlohmann::ordered_json probeJson(const Probe &probe, const std::string &file, const DocumentFacts &facts,
                                 const std::string &reason) {
    const ImageFileInfo &info = probe.info;
    nlohmann::ordered_json out;
    out["status"] = statusText(probe.status).name;
    out["code"] = probe.status;
    out["Format"] = info.Format;
    out["Width"] = info.Width;
    out["Height"] = info.Height;
    out["BitsPerPixel"] = info.BitsPerPixel;
    out["SizeInMemory"] = info.SizeInMemory;
    out["Compression"] = compressionText(info);
    out["RunLength"] = compressionText(info) == "Run Length";
    out["XResolution"] = info.XResolution;
    out["YResolution"] = info.YResolution;
    out["LayerCount"] = info.LayerCount;
    out["file"] = file;
    // The header values mean something only when the file has a PSD signature, so for other files
    // these keys are left out rather than filled with defaults.
    if (facts.psdSignature) {
        out["ColorMode"] = colourModeName(facts.header.colorMode);
        out["Channels"] = facts.header.storedChannels;
        out["BitsPerChannel"] = facts.header.depth;
        out["CompositeStored"] = facts.compositeStored();
    }
    if (!reason.empty()) out["reason"] = reason;
    // Present only when a layer was asked for. "described" tells whether the probe found it; when
    // it is false, the sizes above are those of the composite.
    if (probe.layerIndex) {
        nlohmann::ordered_json layer;
        layer["index"] = *probe.layerIndex;
        layer["described"] = probe.layerDescribed();
        layer["left"] = probe.layer.left;
        layer["top"] = probe.layer.top;
        out["Layer"] = layer;
    }
    return out;
}

// A layer's entry as the manifest has it, without what only `layers` writes.
nlohmann::ordered_json layerJson(size_t index, const ManifestLayer &layer) {
    // Built by the manifest's own function so that both outputs keep the same keys. Erasing a key
    // that is absent does nothing, so entries without a file or checksum pass as well.
    nlohmann::ordered_json entry = manifestLayerJson(index, layer);
    entry.erase("file");
    entry.erase("checksum");
    return entry;
}

// `layer 3 "Blue screen" (hidden): 50 x 100 at 20,10, opacity 128, fill 255, blend "mul ", clipped, mask`
std::string layerLine(size_t index, const ManifestLayer &layer) {
    // The blend mode is exactly four characters without a terminator, hence the explicit length;
    // it also keeps the trailing space of a key such as "mul ".
    const LayerLook &look = layer.look;
    std::string line = layerLabel(index, layer) + ": " + std::to_string(layer.width) + " x " +
                       std::to_string(layer.height) + " at " + std::to_string(look.left) + "," +
                       std::to_string(look.top) + ", opacity " + std::to_string(look.opacity) + ", fill " +
                       std::to_string(look.fillOpacity) + ", blend \"" + std::string(look.blendMode.data(), 4) + "\"";
    if (look.clipping != 0) line += ", clipped";
    if (layer.mask) line += ", mask";
    if (layer.effects) line += ", effects";
    if (layer.type) line += ", type";
    if (layer.vectorMask) line += ", vector mask";
    return line;
}

void printText(const std::string &file, const Probe &probe, const DocumentFacts &facts) {
    const ImageFileInfo &info = probe.info;
    std::ostringstream text;
    auto line = [&text](const char *label, const std::string &value) {
        char padded[16];
        // Pads labels to 13 columns so that the values line up. A longer label pushes its value to
        // the right, and one beyond 15 characters is cut to fit the buffer.
        std::snprintf(padded, sizeof padded, "%-13s", label);
        text << padded << value << '\n';
    };
    line("file", file);
    line("colour mode", colourModeName(facts.header.colorMode));
    line("channels", std::to_string(facts.header.storedChannels));
    line("bits/channel", std::to_string(facts.header.depth));
    line("size", std::to_string(info.Width) + " x " + std::to_string(info.Height) + " pixels");
    line("bits/pixel", std::to_string(info.BitsPerPixel));
    line("memory", std::to_string(info.SizeInMemory) + " bytes");
    line("compression", compressionText(info));
    line("resolution", std::to_string(info.XResolution) + " x " + std::to_string(info.YResolution) + " dpi");
    line("layers", std::to_string(info.LayerCount));
    line("composite", facts.compositeStored() ? "stored" : "not stored (the image in the file is not the document's picture)");
    if (probe.layerIndex) {
        const std::string label = "layer " + std::to_string(*probe.layerIndex);
        line(label.c_str(), probe.layerDescribed() ? "left " + std::to_string(probe.layer.left) + ", top " +
                                                          std::to_string(probe.layer.top)
                                                    : "no such layer; the composite image is described");
    }
    std::cout << text.str();
}

}  // namespace

int runInfo(const InfoOptions &options) {
    Probe probe;
    std::optional<int32_t> layer;
    try {
        if (options.layer) layer = chooseLayer(options.file, *options.layer);
        probe = probeFile(options.file, layer);
    } catch (const ToolError &error) {
        if (options.json) {
            // An error that carries no filter status has code 0, which would read as success in
            // the JSON, so FLT_OPEN_FAILED takes its place.
            const int32_t status = error.status() != 0 ? error.status() : FLT_OPEN_FAILED;
            nlohmann::ordered_json out;
            out["status"] = statusText(status).name;
            out["code"] = status;
            out["error"] = error.what();
            std::cout << dumpLine(out);
        }
        // Rethrown in both modes, since the caller still has to print the message to standard
        // error and set the exit status.
        throw;
    }
    const DocumentFacts facts = readDocumentFacts(options.file);
    const std::string reason = loadRefusalReason(facts, probe.status, layer);
    LayerDescriptions described;
    // A refused 16-bit CMYK document still has its layers described.
    if (options.layers && (probe.status == FLT_SUCCESS || probe.status == FLT_UNSUPPORTED_MODE))
        described = describeLayers(options.file);
    if (options.json) {
        nlohmann::ordered_json out = probeJson(probe, options.file, facts, reason);
        if (options.layers) {
            // Made as an array from the start, so a document without layers prints [] where a
            // default value would print null.
            nlohmann::ordered_json entries = nlohmann::ordered_json::array();
            for (size_t i = 0; i < described.layers.size(); ++i) entries.push_back(layerJson(i, described.layers[i]));
            out["Layers"] = std::move(entries);
        }
        std::cout << dumpLine(out);
    }
    if (!options.json) {
        // The text summary needs a successful probe, but layers that were described are listed
        // even for a refused file, ahead of the error thrown below.
        if (probe.status == FLT_SUCCESS) printText(options.file, probe, facts);
        for (size_t i = 0; i < described.layers.size(); ++i) std::cout << layerLine(i, described.layers[i]) << '\n';
    }
    if (probe.status != FLT_SUCCESS) throw refusalError(options.file, probe.status, reason);
    // A walk cut short keeps the layers before; the rest cannot be told.
    if (options.layers && described.status != FLT_SUCCESS)
        throw refusalError(options.file, described.status,
                           loadRefusalReason(facts, described.status, static_cast<int32_t>(described.layers.size())));
    return kExitSuccess;
}

}  // namespace psdtool
