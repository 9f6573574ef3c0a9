/*
 * Writes the layer section front to back, then returns to its start to fill in the two lengths.
 * psdWriteLayerSection settles the layer count, channel count and start position, has
 * planLayerSection check the layers before the first byte, and hands the filled entries to
 * writeSection. There the records all come before the channel data, and a running byte count is
 * compared with the plan.
 */
#include "save/layer_section_writer.h"

#include "filter/host_io.h"
#include "host/host_kernel.h"
#include "psd/big_endian.h"
#include "save/layer_channel_writer.h"
#include "save/layer_record_writer.h"
#include "save/layer_section_plan.h"

namespace {

constexpr int32_t LAYER_SECTION_MAX_LAYERS = INT16_MAX;

int32_t writeEmptySection(int32_t file) {
    const uint8_t empty[4] = {0, 0, 0, 0};
    return writeExact(file, empty, sizeof empty);
}

// The section's two lengths are known only at its end: placeholders first,
// then written in place once everything else is.
int32_t patchLengths(int32_t file, int32_t start, uint32_t length) {
    // The end is kept so the file can return to it: the caller writes the composite image from
    // there.
    const int32_t end = tellPosition(file);
    if (end < 0) return FLT_SEEK_FAILED;
    uint8_t lengths[8];
    psdPut32(lengths, length);
    // The inner length leaves out its own four bytes: a section length of 328 gives 324.
    psdPut32(lengths + 4, length - 4);
    if (hostFileSeek(file, start, HOST_SEEK_SET) != start) return FLT_SEEK_FAILED;
    int32_t status = writeExact(file, lengths, sizeof lengths);
    if (status == FLT_SUCCESS && hostFileSeek(file, end, HOST_SEEK_SET) != end) status = FLT_SEEK_FAILED;
    return status;
}

int32_t writeSection(int32_t file, const SaveRequest &request, int32_t start, const LayerEntry *entries,
                     uint32_t planned, const LayerExtra *extras) {
    uint8_t head[10] = {};
    // The layer count's low 16 bits, not negated: the composite has no alpha.
    psdPut16(head + 8, static_cast<uint32_t>(request.LayerCount) & 0xFFFFu);
    int32_t status = writeExact(file, head, sizeof head);
    // The head is 10 bytes, but the section length does not count its own 4, so counting starts at
    // 6 as in planLayerSection.
    uint32_t written = 6;
    for (int32_t i = 0; i < request.LayerCount && status == FLT_SUCCESS; ++i) {
        const LayerInfo *info = request.LayerInfos != nullptr ? &request.LayerInfos[i] : nullptr;
        const LayerExtra *extra = extras != nullptr ? &extras[i] : nullptr;
        status = writeLayerRecord(file, entries[i], info, i, &written, extra);
    }
    for (int32_t i = 0; i < request.LayerCount && status == FLT_SUCCESS; ++i) {
        status = writeLayerChannels(file, request, i, entries[i], &written);
    }
    if (status == FLT_SUCCESS && (written & 1) != 0) {
        const uint8_t pad = 0;
        status = writeExact(file, &pad, 1);
        ++written;
    }
    // A mismatch ends the work with the placeholder lengths still zero in the file.
    if (status == FLT_SUCCESS && written != planned) status = FLT_INVALID_PARAMETER;
    if (status == FLT_SUCCESS) status = patchLengths(file, start, written);
    return status;
}

}  // namespace

int32_t psdWriteLayerSection(int32_t file, const SaveRequest *request, const LayerExtra *extras) {
    if (request->LayerCount == 0 || request->LayerList == nullptr) return writeEmptySection(file);
    int32_t listed = 0;
    int32_t status = hostListCount(request->LayerList, &listed);
    if (status != HOST_OK) return status;
    // The entries are sized by listed while the loops run to LayerCount, so the two must agree.
    if (listed != request->LayerCount) return FLT_INVALID_PARAMETER;
    // The file's layer count is signed 16-bit: more layers would read back as fewer.
    if (listed > LAYER_SECTION_MAX_LAYERS) return FLT_INVALID_PARAMETER;
    const uint16_t channels = layerChannelCount(request->BitsPerPixel);
    if (channels == 0) return FLT_INVALID_PARAMETER;
    const int32_t start = tellPosition(file);
    if (start < 0) return FLT_SEEK_FAILED;

    auto *entries = static_cast<LayerEntry *>(hostMemAlloc(static_cast<uint32_t>(listed) * sizeof(LayerEntry)));
    if (entries == nullptr) return FLT_NO_MEMORY;
    uint32_t planned = 0;
    // A refusal here leaves the file as it was, since nothing of the section has been written yet.
    status = planLayerSection(*request, channels, start, entries, &planned, extras);
    if (status == FLT_SUCCESS) status = writeSection(file, *request, start, entries, planned, extras);
    hostMemFree(entries);
    return status;
}
