#include "document/file_probe.h"

#include <cstring>

#include "document/host_read_file.h"

namespace psdtool {

bool Probe::layerDescribed() const {
    return layerIndex && status == FLT_SUCCESS && *layerIndex >= 0 &&
           static_cast<uint32_t>(*layerIndex) < info.LayerCount;
}

Probe probeFile(const std::string &name, std::optional<int32_t> layerIndex) {
    HostReadFile file(name);
    Probe probe;
    std::memset(&probe.info, 0, sizeof probe.info);
    std::strncpy(probe.info.Compression, kHostCompressionText, sizeof probe.info.Compression - 1);
    probe.layerIndex = layerIndex;
    std::memset(&probe.layer, 0, sizeof probe.layer);
    probe.layer.size = FLT_LAYER_INFO_SIZE;

    LoadRequest load{};
    if (layerIndex) {
        load.LayerIndex = *layerIndex;
        load.Layer = &probe.layer;
    }
    InfoRequest request{file.handle(), &probe.info, &load};
    probe.status = fltInfo(&request);
    return probe;
}

}  // namespace psdtool
