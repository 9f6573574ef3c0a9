/*
 * Builds the big-endian front sections of a saved document in memory and writes them out. The
 * header block and the resolution resource go to the current file position, while the colour table
 * seeks to its fixed place behind the header. The header announces the table's length from the
 * colour mode alone, so an indexed save has to write the table as well.
 */
#include "save/document_head_writer.h"

#include <cstring>

#include "filter/host_io.h"
#include "psd/big_endian.h"
#include "psd/psd_layout.h"

namespace {

// Signature, id, empty name (two bytes), data size, then the 16 bytes of data.
constexpr uint32_t RESOLUTION_BLOCK_SIZE = 12 + PSD_RESOLUTION_DATA_SIZE;

}  // namespace

int32_t writeHeaderBlock(int32_t file, const SavePlan &plan) {
    // Zeroed first because bytes 6 to 11, between version and channel count, are not set below.
    uint8_t block[PSD_HEADER_BLOCK_SIZE] = {};
    std::memcpy(block + PSD_HEADER_SIGNATURE, PSD_FILE_SIGNATURE, 4);
    psdPut16(block + PSD_HEADER_VERSION, PSD_VERSION);
    psdPut16(block + PSD_HEADER_CHANNELS, static_cast<uint32_t>(plan.planes));
    psdPut32(block + PSD_HEADER_HEIGHT, static_cast<uint32_t>(plan.height));
    psdPut32(block + PSD_HEADER_WIDTH, static_cast<uint32_t>(plan.width));
    psdPut16(block + PSD_HEADER_DEPTH, static_cast<uint32_t>(plan.depth));
    psdPut16(block + PSD_HEADER_MODE, static_cast<uint32_t>(plan.colorMode));
    psdPut32(block + PSD_HEADER_COLOR_MODE_LENGTH, plan.colorMode == PSD_MODE_INDEXED ? PSD_COLOR_TABLE_SIZE : 0);
    return writeExact(file, block, sizeof block);
}

int32_t writeColorTable(int32_t file, const uint8_t *palette) {
    auto *table = static_cast<uint8_t *>(hostMemAlloc(PSD_COLOR_TABLE_SIZE));
    if (table == nullptr) return FLT_NO_MEMORY;
    int32_t status = FLT_SUCCESS;
    if (hostFileSeek(file, PSD_HEADER_BLOCK_SIZE, HOST_SEEK_SET) != static_cast<int32_t>(PSD_HEADER_BLOCK_SIZE)) {
        status = FLT_SEEK_FAILED;
    } else {
        // All 256 entries go out whatever the palette's real size.
        const uint8_t *entry = palette + PALETTE_BLOCK_FIRST_ENTRY;
        // The interleaved palette is split into three runs: entry 5 puts red at 5, green at 261
        // and blue at 517. The palette must therefore be readable for 256 entries.
        for (uint32_t i = 0; i < PSD_COLOR_TABLE_ENTRIES; ++i, entry += PALETTE_ENTRY_SIZE) {
            table[i] = entry[PALETTE_RED];
            table[PSD_COLOR_TABLE_ENTRIES + i] = entry[PALETTE_GREEN];
            table[2 * PSD_COLOR_TABLE_ENTRIES + i] = entry[PALETTE_BLUE];
        }
        status = writeExact(file, table, PSD_COLOR_TABLE_SIZE);
    }
    // Reached after a failed seek or write too, so the table is released either way.
    hostMemFree(table);
    return status;
}

int32_t writeResolutionResource(int32_t file, const SavePlan &plan) {
    // The two zero name bytes are an empty name's length and the pad that keeps it even.
    uint8_t sectionLength[4], signature[4], id[2], name[2] = {0, 0}, dataSize[4];
    uint8_t data[PSD_RESOLUTION_DATA_SIZE];
    // The section length leaves out its own four bytes: it says 28, while 32 bytes are written in
    // all.
    psdPut32(sectionLength, RESOLUTION_BLOCK_SIZE);
    std::memcpy(signature, PSD_RESOURCE_SIGNATURE, 4);
    psdPut16(id, PSD_RESOURCE_RESOLUTION);
    psdPut32(dataSize, PSD_RESOLUTION_DATA_SIZE);
    // Fixed point: 16-bit integer part, zero fraction; resolution unit and display unit 1.
    const int32_t resolutions[2] = {plan.xResolution, plan.yResolution};
    for (int k = 0; k < 2; ++k) {
        uint8_t *half = data + 8 * k;
        // A resolution of 300 makes the group 01 2C 00 00 00 01 00 01.
        psdPut16(half, static_cast<uint32_t>(resolutions[k]) & 0xFFFFu);
        psdPut16(half + 2, 0);
        psdPut16(half + 4, PSD_UNIT_PER_INCH);
        psdPut16(half + 6, 1);
    }
    const struct {
        const uint8_t *bytes;
        uint32_t size;
    } pieces[] = {{sectionLength, 4}, {signature, 4}, {id, 2}, {name, 2}, {dataSize, 4}, {data, sizeof data}};
    for (const auto &piece : pieces) {
        const int32_t status = writeExact(file, piece.bytes, piece.size);
        if (status != FLT_SUCCESS) return status;
    }
    return FLT_SUCCESS;
}
