/*
 * Builds one layer record in a stack buffer and writes it: rectangle, channel list, blend fields,
 * then extra data ending in the name. `at` walks through the buffer, so the fields must be filled
 * in file order. Without a LayerExtra the record goes out in one write with a generated name; with
 * one, the fixed part and a tail of variable length pass through a RecordSink.
 */
#include "save/layer_record_writer.h"

#include <cstdio>
#include <cstring>

#include "filter/host_io.h"
#include "psd/big_endian.h"
#include "save/layer_extra_blocks.h"
#include "save/layer_section_plan.h"

namespace {

constexpr uint8_t LAYER_FLAGS = 9;
// 4 + 4 + 40 + 8 bytes.
constexpr uint32_t EXTRA_DATA_LENGTH = 56;  // mask length, ranges length and ranges, name
constexpr uint32_t BLENDING_RANGES_LENGTH = 40;
constexpr uint32_t MAX_CHANNELS = 4;

}  // namespace

void layerNameField(int32_t index, uint8_t name[8]) {
    char digits[16];
    // The width of 3 pads with spaces, so three characters are there to copy even for index 5.
    // With the length byte 7 the field fills 8 bytes and needs no padding.
    std::snprintf(digits, sizeof digits, "%3d", index);
    name[0] = 7;
    std::memcpy(name + 1, "TARN", 4);
    std::memcpy(name + 5, digits, 3);
}

int32_t writeLayerRecord(int32_t file, const LayerEntry &entry, const LayerInfo *info, int32_t index,
                         uint32_t *written, const LayerExtra *extra) {
    uint8_t record[layerRecordSize(MAX_CHANNELS)];
    std::memset(record, 0, sizeof record);
    // The buffer has room for four channel entries; the clamp keeps the walk inside it.
    const uint32_t channels = entry.channelCount <= MAX_CHANNELS ? entry.channelCount : MAX_CHANNELS;
    uint8_t *at = record;
    psdPut32(at, static_cast<uint32_t>(entry.top));
    psdPut32(at + 4, static_cast<uint32_t>(entry.left));
    psdPut32(at + 8, static_cast<uint32_t>(entry.bottom));
    psdPut32(at + 12, static_cast<uint32_t>(entry.right));
    psdPut16(at + 16, channels);
    at += 18;
    // The plan has checked that every length fits the section, so none wraps.
    const uint64_t pixels = static_cast<uint64_t>(static_cast<int64_t>(entry.bottom) - entry.top) *
                            static_cast<uint64_t>(static_cast<int64_t>(entry.right) - entry.left);
    for (uint32_t k = 0; k < channels; ++k, at += 6) {
        // Ids run from -1 (transparency, stored as FFFF) through 0, 1 and 2, the order in which
        // the channel data must follow.
        psdPut16(at, static_cast<uint32_t>(static_cast<int32_t>(k) - 1) & 0xFFFFu);
        // The extra 2 is the compression word: a 10 by 20 layer announces 202 bytes per channel,
        // an empty one just 2.
        psdPut32(at + 2, static_cast<uint32_t>(pixels + 2));
    }
    std::memcpy(at, "8BIM", 4);
    std::memcpy(at + 4, info != nullptr ? info->blendModeKey : "norm", 4);
    at[8] = info != nullptr ? info->opacity : 255;
    at[9] = info != nullptr ? info->clipping : 0;
    at[10] = extra != nullptr ? extra->flags : LAYER_FLAGS;
    at[11] = 0;
    // The plan has checked that the record fits the section, so this cannot wrap.
    const uint32_t tail = static_cast<uint32_t>(layerExtraTailSize(extra));
    // The constant includes the generated name, so that is taken out before the real tail goes in:
    // a tail of 8 gives 56, one of 28 gives 76.
    psdPut32(at + 12, EXTRA_DATA_LENGTH - LAYER_NAME_FIELD_SIZE + tail);
    psdPut32(at + 16, 0);  // no layer mask data
    psdPut32(at + 20, BLENDING_RANGES_LENGTH);
    at += 24;
    // Ten ranges, each black 0..0 and white 255..255: every value blends.
    for (uint32_t r = 0; r < BLENDING_RANGES_LENGTH / 4; ++r, at += 4) {
        at[0] = 0;
        at[1] = 0;
        at[2] = 0xFF;
        at[3] = 0xFF;
    }
    const uint32_t size = layerRecordSize(channels);
    if (extra == nullptr) {
        // `at` has now reached the name field, the last 8 bytes of the fixed-size record.
        layerNameField(index, at);
        const int32_t status = writeExact(file, record, size);
        if (status == FLT_SUCCESS) *written += size;
        return status;
    }
    RecordSink sink;
    sink.file = file;
    sink.status = FLT_SUCCESS;
    sink.used = 0;
    // The fixed part stops short of the name field, which putLayerExtraTail supplies.
    putRecordBytes(sink, record, size - LAYER_NAME_FIELD_SIZE);
    putLayerExtraTail(sink, *extra, index);
    flushRecordSink(sink);
    // Counted only when the whole record went out; after a failure part of it may already be in
    // the file.
    if (sink.status == FLT_SUCCESS) *written += size - LAYER_NAME_FIELD_SIZE + tail;
    return sink.status;
}
