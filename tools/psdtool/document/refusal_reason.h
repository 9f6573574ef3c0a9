// Why the filter refused a file, in words a person reads after the status:
// "Lab colour mode", "16-bit RGB (48 bits per pixel)", "PSB (version 2) files".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "document/document_facts.h"
#include "report/tool_error.h"

namespace psdtool {

// The cause of `status` for a load or probe of the file `facts` describes
// (of layer `layer` when given); empty when the file shows none. Every command
// words a refusal through this one function. `layerCompression`: the
// compression the refused layer is stored with, when known (ZIP when not).
std::string loadRefusalReason(const DocumentFacts &facts, int32_t status, std::optional<int32_t> layer,
                              std::optional<uint16_t> layerCompression = std::nullopt);

// The cause of `status` for a save of a width x height image; empty when none is known.
std::string saveRefusalReason(int32_t width, int32_t height, int32_t status);

// statusError with the reason, when there is one, after it (and as its cause).
ToolError refusalError(const std::string &file, int32_t status, const std::string &reason);

// Image data compressed with ZIP (with or without prediction), which the filter does not decode.
bool zipCompressed(const DocumentFacts &facts);

}  // namespace psdtool
