// Runs the probe on files from the tests' own writer and compares the
// descriptions it leaves behind.
#pragma once

#include <cstdint>
#include <string>

#include "psdfilter.h"
#include "support/psd_writer.h"

namespace psdtest {

// Every byte of a record the probe has not written holds this.
inline constexpr uint8_t PROBE_PATTERN = 0xA5;

ImageFileInfo patternInfo();
LayerInfo patternLayerInfo();

struct ProbeResult {
    int32_t status = 0;
    ImageFileInfo info{};
    LayerInfo layer{};          // the LoadRequest's record, when one was passed
    int32_t positionAfter = 0;  // file position the probe left behind
};

// No load request.
ProbeResult probeBytes(const Bytes &file);
// A load request for layer `index`; with withLayerRecord false its Layer is null.
ProbeResult probeLayer(const Bytes &file, int32_t index, bool withLayerRecord = true);

// The description of a file as the probe writes it once every header check
// passed, over the pattern.
ImageFileInfo describedInfo(int32_t width, int32_t height, int32_t bitsPerPixel);

// Field by field, so a failure names the field.
void expectInfoEqual(const ImageFileInfo &actual, const ImageFileInfo &expected, const std::string &context);

// Writer records without the optional overrides.
inline ImageResource makeResource(uint16_t id, const std::string &name, const Bytes &data,
                                  const std::string &signature = "8BIM") {
    ImageResource resource;
    resource.id = id;
    resource.name = name;
    resource.data = data;
    resource.signature = signature;
    return resource;
}

inline LayerChannel makeChannel(int16_t id, const Bytes &plane, uint16_t compression) {
    LayerChannel channel;
    channel.id = id;
    channel.plane = plane;
    channel.compression = compression;
    return channel;
}

// Patches a big-endian 32-bit value into a built file.
Bytes patched32(Bytes file, size_t at, uint32_t value);

// An open host file over bytes, closed when it goes away.
class OpenFile {
public:
    explicit OpenFile(const Bytes &contents);
    ~OpenFile();
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    int32_t handle() const { return handle_; }
private:
    TempFile file_;
    int32_t handle_;
};

}  // namespace psdtest
