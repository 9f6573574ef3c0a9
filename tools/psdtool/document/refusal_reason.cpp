/*
 * Turns a filter status and the facts read from the file into a short cause, which refusalError
 * puts after the status text. loadRefusalReason tests the file's signature and version first, then
 * colour mode, depth and compression, and the first match wins. An empty string means no cause was
 * found, and refusalError then returns the plain status error.
 */
#include "document/refusal_reason.h"

#include <algorithm>

#include "formats/host_limits.h"
#include "psd/psd_layout.h"
#include "psdfilter.h"
#include "report/tool_error.h"
#include "save/save_plan.h"

namespace psdtool {

namespace {

std::string depthReason(const PsdHeader &header) {
    const std::string bits = std::to_string(header.depth) + "-bit ";
    if (header.colorMode == PSD_MODE_CMYK) return bits + "CMYK";
    // The count is clamped before the product, so a header with 0 channels is worded as one: depth
    // 16 with 4 stored channels gives 64 bits per pixel.
    const int channels = std::clamp<int>(header.storedChannels, 1, PSD_MAX_CHANNELS);
    return bits + colourModeName(header.colorMode) + " (" + std::to_string(header.depth * channels) + " bits per pixel)";
}

}  // namespace

bool zipCompressed(const DocumentFacts &facts) { return facts.compression == 2 || facts.compression == 3; }

std::string loadRefusalReason(const DocumentFacts &facts, int32_t status, std::optional<int32_t> layer,
                              std::optional<uint16_t> layerCompression) {
    if (!facts.psdSignature || status == FLT_SUCCESS) return {};
    const PsdHeader &header = facts.header;
    // Tested ahead of the individual statuses, so another version is named as the cause whatever
    // the failing status was.
    if (header.version != PSD_VERSION)
        return header.version == 2 ? "PSB (version 2) files" : "version " + std::to_string(header.version) + " files";
    const bool knownMode = header.colorMode >= PSD_MODE_BITMAP && header.colorMode <= PSD_MODE_CMYK;
    if (!knownMode && status == FLT_UNSUPPORTED_MODE) return colourModeName(header.colorMode) + " colour mode";
    if (header.colorMode == PSD_MODE_CMYK && status == FLT_UNSUPPORTED_MODE) {
        if (header.depth != 8) return depthReason(header);
        if (header.storedChannels < 4) return "CMYK with " + std::to_string(header.storedChannels) + " channels";
    }
    // Depths 8 and 1 are not blamed; such a refusal falls through to the checks below.
    if (status == FLT_UNSUPPORTED_BITS_PER_PIXEL && header.depth != 8 && header.depth != 1) return depthReason(header);
    // A chosen layer's channels are the only image data left undecoded for a
    // layer load; ZIP (2, 3) is what files hold there.
    if (layer && status == FLT_UNSUPPORTED_COMPRESSION) {
        // An unknown compression counts as ZIP, so the value is read below only when present: 5
        // gives "is stored with compression 5".
        const bool zip = !layerCompression || *layerCompression == 2 || *layerCompression == 3;
        return "layer " + std::to_string(*layer) +
               (zip ? " is ZIP-compressed" : " is stored with compression " + std::to_string(*layerCompression)) +
               ", which is not read; re-save it with RLE or no compression";
    }
    // facts.compression explains a refused composite only, and here the status is not consulted.
    if (!layer && zipCompressed(facts)) return "ZIP-compressed image data";
    if (layer && status == FLT_INVALID_FORMAT &&
        (header.colorMode == PSD_MODE_BITMAP || header.colorMode == PSD_MODE_INDEXED))
        return "layers are not supported in " + colourModeName(header.colorMode) + " documents";
    return {};
}

std::string saveRefusalReason(int32_t width, int32_t height, int32_t status) {
    if (status != FLT_INVALID_PARAMETER) return {};
    // When both sides are too large, the width is the one named.
    if (width > SAVE_MAX_DIMENSION) return "wider than " + std::to_string(SAVE_MAX_DIMENSION) + " pixels";
    if (height > SAVE_MAX_DIMENSION) return "taller than " + std::to_string(SAVE_MAX_DIMENSION) + " pixels";
    return {};
}

ToolError refusalError(const std::string &file, int32_t status, const std::string &reason) {
    const ToolError plain = statusError(file, status);
    return reason.empty() ? plain : ToolError(std::string(plain.what()) + ": " + reason, status, reason);
}

}  // namespace psdtool
