// What a PSD file says of itself beyond the probe's fields: its header as
// stored, the composite's compression word and the marks that make the first
// extra channel the composite's transparency. Read through the host's files
// with the filter's own section and resource readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "psd/file_header.h"

namespace psdtool {

struct DocumentFacts {
    bool psdSignature = false;  // the file starts with "8BPS" and a whole header
    PsdHeader header{};         // as stored; all 0 without the signature
    std::optional<uint16_t> compression;  // of the composite image data, when the sections read through
    bool mergedTransparencyTag = false;   // Mtrn, Mt16 or Mt32 among the layer section's additional information
    std::optional<std::vector<uint32_t>> alphaIdentifiers;  // resource 1053, one per extra channel
    // Resource 1057 (version info) says whether the composite is a real merged image; none without it.
    std::optional<bool> realMergedImage;

    // Colour channels the mode itself has (1 grey, 3 RGB, 4 CMYK, ...).
    int colourChannels() const;
    // The first extra channel is the composite's transparency: a merged-transparency
    // tag, or extra channels whose identifiers do not all say "not transparency";
    // no identifiers at all count as transparency.
    bool firstExtraIsTransparency() const;
    // The composite image is the document's picture: false only when the
    // version information says the file holds no real merged image.
    bool compositeStored() const { return realMergedImage.value_or(true); }
};

// Reads what it can of `file`; what cannot be read stays at its default.
// Throws ToolError only when the file cannot be opened.
DocumentFacts readDocumentFacts(const std::string &file);

// "RGB", "CMYK", "Lab", ... ; "mode N" for a value of no known name.
std::string colourModeName(int16_t colorMode);

}  // namespace psdtool
