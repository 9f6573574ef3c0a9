/*
 * Probes a file, or one layer of it, and returns the status with whatever the probe filled in.
 * Both public functions go through probeWith, which opens the file, prepares the structures and
 * runs the call it is handed. probeLayerDocument asks the filter first and tries the layer route
 * only after an unsupported mode.
 */
#include "document/file_probe.h"

#include <cstring>

#include "document/host_read_file.h"
#include "psd/probe.h"

namespace psdtool {

bool Probe::layerDescribed() const {
    return layerIndex && status == FLT_SUCCESS && *layerIndex >= 0 &&
           static_cast<uint32_t>(*layerIndex) < info.LayerCount;
}

namespace {

using ProbeCall = int32_t (*)(int32_t file, ImageFileInfo *info, LoadRequest *load);

Probe probeWith(const std::string &name, std::optional<int32_t> layerIndex, ProbeCall call) {
    HostReadFile file(name);
    Probe probe;
    std::memset(&probe.info, 0, sizeof probe.info);
    // The copy leaves the last byte alone, and the memset before it has made that byte zero, so
    // the text is terminated.
    std::strncpy(probe.info.Compression, kHostCompressionText, sizeof probe.info.Compression - 1);
    probe.layerIndex = layerIndex;
    std::memset(&probe.layer, 0, sizeof probe.layer);
    probe.layer.size = FLT_LAYER_INFO_SIZE;

    LoadRequest load{};
    // Without a layer the request stays all zero. With one, the record is written straight into
    // the probe that is returned.
    if (layerIndex) {
        load.LayerIndex = *layerIndex;
        load.Layer = &probe.layer;
    }
    probe.status = call(file.handle(), &probe.info, &load);
    return probe;
}

int32_t callFilter(int32_t file, ImageFileInfo *info, LoadRequest *load) {
    InfoRequest request{file, info, load};
    return fltInfo(&request);
}

int32_t callLayerDocument(int32_t file, ImageFileInfo *info, LoadRequest *load) {
    return psdProbeLayerDocument(file, info, load);
}

}  // namespace

Probe probeFile(const std::string &name, std::optional<int32_t> layerIndex) {
    return probeWith(name, layerIndex, callFilter);
}

Probe probeLayerDocument(const std::string &name, std::optional<int32_t> layerIndex) {
    Probe probe = probeFile(name, layerIndex);
    if (probe.status != FLT_UNSUPPORTED_MODE) return probe;
    Probe layers = probeWith(name, layerIndex, callLayerDocument);
    // Only layers the file has go this way: without them, the refusal stays
    // what the filter's probe said.
    const bool layerFound = layerIndex ? layers.layerDescribed() : layers.info.LayerCount > 0;
    return layers.status == FLT_SUCCESS && layerFound ? layers : probe;
}

}  // namespace psdtool
