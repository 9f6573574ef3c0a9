#include "commands/info_command.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "document/document_facts.h"
#include "document/file_probe.h"
#include "document/refusal_reason.h"
#include "report/status_text.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

std::string compressionText(const ImageFileInfo &info) {
    return std::string(info.Compression, strnlen(info.Compression, sizeof info.Compression));
}

// File names in messages need not be UTF-8; such bytes become U+FFFD.
std::string dumpLine(const nlohmann::ordered_json &object) {
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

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
    if (facts.psdSignature) {
        out["ColorMode"] = colourModeName(facts.header.colorMode);
        out["Channels"] = facts.header.storedChannels;
        out["BitsPerChannel"] = facts.header.depth;
    }
    if (!reason.empty()) out["reason"] = reason;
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

void printText(const std::string &file, const Probe &probe, const DocumentFacts &facts) {
    const ImageFileInfo &info = probe.info;
    std::ostringstream text;
    auto line = [&text](const char *label, const std::string &value) {
        char padded[16];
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
    try {
        probe = probeFile(options.file, options.layer);
    } catch (const ToolError &error) {
        if (options.json) {
            nlohmann::ordered_json out;
            out["status"] = statusText(FLT_OPEN_FAILED).name;
            out["code"] = FLT_OPEN_FAILED;
            out["error"] = error.what();
            std::cout << dumpLine(out);
        }
        throw;
    }
    const DocumentFacts facts = readDocumentFacts(options.file);
    const std::string reason = loadRefusalReason(facts, probe.status, options.layer);
    if (options.json) std::cout << dumpLine(probeJson(probe, options.file, facts, reason));
    if (probe.status != FLT_SUCCESS) throw refusalError(options.file, probe.status, reason);
    if (!options.json) printText(options.file, probe, facts);
    return kExitSuccess;
}

}  // namespace psdtool
