#include "document/layer_compression.h"

#include "document/host_read_file.h"
#include "filter/host_io.h"
#include "psd/big_endian.h"
#include "psd/psd_layout.h"
#include "report/tool_error.h"

namespace psdtool {

std::optional<uint16_t> unreadLayerCompression(const std::string &file, const LayerPlace &place) {
    // 0: the describe could not find the channel data.
    if (place.location.channelDataOffset == 0) return std::nullopt;
    try {
        const HostReadFile opened(file);
        uint64_t at = place.location.channelDataOffset;
        for (const uint32_t length : place.channelLengths) {
            uint8_t word[2];
            if (at > INT32_MAX || seekTo(opened.handle(), static_cast<uint32_t>(at)) != static_cast<int32_t>(at) ||
                readExact(opened.handle(), word, sizeof word) != FLT_SUCCESS)
                return std::nullopt;
            const uint16_t compression = psdGet16(word);
            if (compression != PSD_COMPRESSION_RAW && compression != PSD_COMPRESSION_RUN_LENGTH) return compression;
            at += length;
        }
    } catch (const ToolError &) {
        // The file is gone since it was loaded: the refusal keeps its general words.
    }
    return std::nullopt;
}

}  // namespace psdtool
