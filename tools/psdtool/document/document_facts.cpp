/*
 * Walks a PSD file from front to back and gathers its facts: the header, the image resources, the
 * tags of the layer section and the composite's compression word. The section readers finish by
 * seeking to their section's end, wherever their searches stopped, because the next read relies on
 * that position. When a step of the walk fails, the facts found so far are returned and the others
 * keep their defaults. The DocumentFacts methods then draw their answers from these fields without
 * touching the file.
 */
#include "document/document_facts.h"

#include <algorithm>
#include <cstring>

#include "document/host_read_file.h"
#include "filter/host_io.h"
#include "psd/field_reader.h"
#include "psd/image_resources.h"
#include "psd/layer_directory.h"
#include "psd/psd_layout.h"

namespace psdtool {

namespace {

// More identifiers than a file has channels are never needed.
constexpr uint32_t kMaxIdentifierBytes = 4 * 65536;

// Resource 1057, version info: a version, then the byte that says whether the
// file holds a real merged image.
constexpr uint16_t kVersionInfoResource = 1057;

// The data of resource `id` in the section of `sectionLength` bytes at
// `start`, when it is there and no longer than `maxBytes`.
std::optional<std::vector<uint8_t>> readResource(int32_t file, int32_t start, uint32_t sectionLength, uint16_t id,
                                                 uint32_t maxBytes) {
    // Each search starts again from the section's beginning, so the resources may be asked for in
    // another order than the file stores them.
    if (hostFileSeek(file, start, HOST_SEEK_SET) != start) return std::nullopt;
    // The cast makes a length above INT32_MAX negative, for example 0x80000000 becomes
    // -2147483648, and the test below then treats the section as holding nothing.
    int64_t remaining = static_cast<int32_t>(sectionLength);
    int32_t found = 0;
    uint32_t size = 0;
    if (remaining <= 0 || psdFindImageResource(file, &remaining, id, 0, &found, &size) != FLT_SUCCESS || found == 0 ||
        size > maxBytes)
        return std::nullopt;
    std::vector<uint8_t> bytes(size);
    if (readExact(file, bytes.data(), size) != FLT_SUCCESS) return std::nullopt;
    return bytes;
}

void readResources(int32_t file, uint32_t sectionLength, DocumentFacts &facts) {
    const int32_t start = tellPosition(file);
    if (const auto bytes = readResource(file, start, sectionLength, PSD_RESOURCE_ALPHA_IDENTIFIERS, kMaxIdentifierBytes)) {
        std::vector<uint32_t> identifiers;
        // Only whole identifiers are taken: 10 bytes give two, and the last 2 bytes are ignored.
        for (size_t at = 0; at + 4 <= bytes->size(); at += 4) identifiers.push_back(psdGet32(bytes->data() + at));
        facts.alphaIdentifiers = std::move(identifiers);
    }
    // The version, the flag, two names and a file version: a few hundred bytes at most.
    if (const auto bytes = readResource(file, start, sectionLength, kVersionInfoResource, 1u << 16);
        bytes && bytes->size() >= 5)
        facts.realMergedImage = (*bytes)[4] != 0;
    // The searches above leave the file at a place that depends on what they found; the layer
    // section is read from here next.
    seekPast(file, static_cast<uint32_t>(start), sectionLength);
}

bool isMergedTransparencyKey(const uint8_t *key) {
    for (const char *tag : {PSD_TAG_MERGED_TRANSPARENCY, PSD_TAG_MERGED_TRANSPARENCY16, PSD_TAG_MERGED_TRANSPARENCY32})
        if (std::memcmp(key, tag, 4) == 0) return true;
    return false;
}

// The tagged blocks after the layer info and the global layer mask info; the
// file is left at the section's end.
void readLayerSectionTags(int32_t file, DocumentFacts &facts) {
    const auto sectionStart = static_cast<uint32_t>(tellPosition(file));
    uint32_t sectionLength = 0;
    if (psdReadU32(file, &sectionLength) != FLT_SUCCESS) return;
    // Added in 64 bits because the sum can exceed 32. The 4 is the length field itself: a section
    // at 1000 with length 200 ends at 1204.
    const uint64_t sectionEnd = uint64_t{sectionStart} + 4 + sectionLength;
    if (sectionLength != 0 && psdSkipSection(file) == FLT_SUCCESS && psdSkipSection(file) == FLT_SUCCESS) {
        uint8_t head[PSD_TAGGED_BLOCK_HEAD_SIZE];
        while (static_cast<uint64_t>(tellPosition(file)) + sizeof head <= sectionEnd &&
               readExact(file, head, sizeof head) == FLT_SUCCESS) {
            // The key follows the block's 4-byte signature, and the data length follows the key.
            if (isMergedTransparencyKey(head + 4)) facts.mergedTransparencyTag = true;
            const uint32_t length = psdGet32(head + 8);
            // Block data is padded to a multiple of 4: a length of 10 skips 12 bytes. The outer %
            // 4 keeps a length of 12 at 12 instead of 16.
            skipForward(file, length + ((4 - length % 4) % 4));
        }
    }
    // Counted from the section's start, so it holds however far the loop came. The distance
    // includes the length field and is capped to fit 32 bits.
    seekPast(file, sectionStart, static_cast<uint32_t>(std::min<uint64_t>(sectionEnd - sectionStart, UINT32_MAX)));
}

}  // namespace

int DocumentFacts::colourChannels() const {
    switch (header.colorMode) {
    case PSD_MODE_BITMAP:
    case PSD_MODE_GRAYSCALE: return 1;
    case PSD_MODE_DUOTONE: return 2;
    case PSD_MODE_CMYK: return 4;
    default: return 3;
    }
}

// The tag settles it before the channels are counted. Without it, an RGB file with 3 stored
// channels has no extra one and gives false. With 4 channels, the identifier list {0} gives true
// and {7} gives false, while an absent or empty list gives true.
bool DocumentFacts::firstExtraIsTransparency() const {
    if (mergedTransparencyTag) return true;
    if (header.storedChannels <= colourChannels()) return false;
    if (alphaIdentifiers && !alphaIdentifiers->empty() &&
        std::all_of(alphaIdentifiers->begin(), alphaIdentifiers->end(), [](uint32_t id) { return id > 0; }))
        return false;
    return true;
}

DocumentFacts readDocumentFacts(const std::string &name) {
    HostReadFile opened(name);
    const int32_t file = opened.handle();
    DocumentFacts facts;
    uint8_t block[PSD_HEADER_BLOCK_SIZE];
    // A file too short for the header block or without the signature returns with all defaults, so
    // psdSignature being set also means the header was decoded.
    if (readExact(file, block, sizeof block) != FLT_SUCCESS || !psdHasFileSignature(block)) return facts;
    psdDecodeHeader(block, &facts.header);
    facts.psdSignature = true;
    // Other versions lay their sections out otherwise.
    if (facts.header.version != PSD_VERSION) return facts;

    skipForward(file, facts.header.colorModeDataLength);
    uint32_t resourcesLength = 0;
    if (psdReadU32(file, &resourcesLength) != FLT_SUCCESS) return facts;
    readResources(file, resourcesLength, facts);
    readLayerSectionTags(file, facts);
    uint16_t compression = 0;
    if (psdReadU16(file, &compression) == FLT_SUCCESS) facts.compression = compression;
    return facts;
}

std::string colourModeName(int16_t colorMode) {
    switch (colorMode) {
    case PSD_MODE_BITMAP: return "bitmap";
    case PSD_MODE_GRAYSCALE: return "grayscale";
    case PSD_MODE_INDEXED: return "indexed";
    case PSD_MODE_RGB: return "RGB";
    case PSD_MODE_CMYK: return "CMYK";
    case 7: return "multichannel";
    case PSD_MODE_DUOTONE: return "duotone";
    case 9: return "Lab";
    default: return "mode " + std::to_string(colorMode);
    }
}

}  // namespace psdtool
