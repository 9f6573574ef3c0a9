#include "load/composite_decoder.h"

#include <cstddef>
#include <cstring>

#include "host/host_kernel.h"
#include "load/cmyk_conversion.h"
#include "load/composite_geometry.h"
#include "load/interleave_row.h"
#include "load/read_at.h"
#include "load/unpack_bits.h"
#include "psd/big_endian.h"
#include "psdfilter.h"

namespace {

struct DecodeState {
    int32_t file;
    const CompositePlan &plan;
    const CompositeGeometry &geometry;
    const CompositeRowSink &sink;
    uint8_t *input;   // run-length: the coded row
    uint8_t *planes;  // channel rows: one, or one per placed channel when planar
    uint8_t *row;     // the row handed to the sink
};

uint8_t *planeOf(const DecodeState &s, uint32_t c) {
    return s.planes + static_cast<size_t>(c) * s.geometry.channelRowBytes;
}

// Interleaves the channel rows of a planar decode: whole pixels at once, then
// the bytes of a pixel that fits the row only in part.
void placePlanes(const DecodeState &s) {
    const CompositeGeometry &g = s.geometry;
    const uint32_t pixels = g.planarPixels;
    interleaveRow(s.planes, g.channelRowBytes, g.bytesPerPixel, pixels, s.row);
    for (uint32_t c = 0; c < g.placedChannels; ++c)
        placeStrided(planeOf(s, c) + pixels, g.placedBytes[c] - pixels,
                     s.row + static_cast<size_t>(pixels) * g.bytesPerPixel + c, g.bytesPerPixel);
}

// Interleaves a planar row, converts CMYK and hands the row to the sink.
int32_t finishRow(const DecodeState &s, int32_t y) {
    const CompositeGeometry &g = s.geometry;
    if (g.planar) placePlanes(s);
    if (g.cmyk) {
        convertCmykRow(s.row, g.cmykPixels, g.fifthChannel);
        // What is left behind the converted pixels is unconverted input: clear it,
        // so the padding the host sees is zero like on every other row.
        uint32_t used = g.cmykPixels * (g.fifthChannel ? 4 : 3);
        std::memset(s.row + used, 0, g.rowBufferSize - used);
    }
    return s.sink.deliver(s.sink.context, s.row, y);
}

// Destination of channel c: its byte of every pixel, or the row's start by the
// two-byte rule.
uint8_t *channelStart(const DecodeState &s, uint32_t c) { return s.geometry.twoByteRule ? s.row : s.row + c; }
uint32_t channelStride(const DecodeState &s) { return s.geometry.twoByteRule ? 1 : s.geometry.bytesPerPixel; }

// Row y of channel c lies at imageDataOffset + (c * fileHeight + y) * channelRowBytes.
int32_t decodeRaw(const DecodeState &s) {
    const CompositePlan &p = s.plan;
    const CompositeGeometry &g = s.geometry;
    for (int32_t y = 0; y < p.outputRows; ++y) {
        for (uint32_t c = 0; c < g.placedChannels; ++c) {
            uint64_t index = static_cast<uint64_t>(c) * p.fileHeight + static_cast<uint32_t>(y);
            uint64_t position = positionOf(p.imageDataOffset, index, g.channelRowBytes);
            uint8_t *plane = g.planar ? planeOf(s, c) : s.planes;
            int32_t status = readAt(s.file, position, plane, g.channelRowBytes);
            if (status != FLT_SUCCESS) return status;
            if (!g.planar) placeStrided(plane, g.placedBytes[c], channelStart(s, c), channelStride(s));
        }
        int32_t status = finishRow(s, y);
        if (status != FLT_SUCCESS) return status;
    }
    return FLT_SUCCESS;
}

// The byte-count table holds one count per row of every stored channel, the
// coded rows follow it in the same order; each kept channel has a cursor into
// each.
int32_t decodeRunLength(const DecodeState &s) {
    const CompositePlan &p = s.plan;
    const CompositeGeometry &g = s.geometry;
    const uint32_t channels = g.keptChannels;
    const uint64_t tableBytesPerChannel = 2 * static_cast<uint64_t>(p.fileHeight);
    uint64_t countCursor[COMPOSITE_MAX_CHANNELS];
    uint64_t dataCursor[COMPOSITE_MAX_CHANNELS];
    uint8_t count[2];

    for (uint32_t c = 0; c < channels; ++c) countCursor[c] = p.imageDataOffset + tableBytesPerChannel * c;
    dataCursor[0] = p.imageDataOffset + tableBytesPerChannel * static_cast<uint32_t>(p.storedChannels);
    // Each channel's coded data begins where the previous channel's ends: the
    // sum of its counts, read one at a time.
    for (uint32_t c = 1; c < channels; ++c) {
        uint64_t sum = 0;
        for (uint32_t y = 0; y < p.fileHeight; ++y) {
            int32_t status = y == 0 ? readAt(s.file, countCursor[c - 1], count, 2) : readExact(s.file, count, 2);
            if (status != FLT_SUCCESS) return status;
            sum += psdGet16(count);
        }
        dataCursor[c] = dataCursor[c - 1] + sum;
    }

    for (int32_t y = 0; y < p.outputRows; ++y) {
        for (uint32_t c = 0; c < g.placedChannels; ++c) {
            int32_t status = readAt(s.file, countCursor[c], count, 2);
            if (status != FLT_SUCCESS) return status;
            countCursor[c] += 2;
            // A count beyond the buffer (a writer's trailing bytes, or damage) is
            // read as far as the buffer holds, which is more than the row needs;
            // the cursor still moves by the whole count.
            const uint32_t stored = psdGet16(count);
            const uint32_t taken = stored < g.codedBytes ? stored : g.codedBytes;
            status = readAt(s.file, dataCursor[c], s.input, taken);
            if (status != FLT_SUCCESS) return status;
            dataCursor[c] += stored;
            const uint32_t produced =
                g.planar ? unpackBitsRow(s.input, taken, planeOf(s, c), 1, g.placedBytes[c])
                         : unpackBitsRow(s.input, taken, channelStart(s, c), channelStride(s), g.placedBytes[c]);
            // A row whose bytes run out before it is complete is cut short
            // data; taken as it stands, a few bytes would make any size of image.
            if (produced < g.placedBytes[c]) return FLT_READ_FAILED;
        }
        int32_t status = finishRow(s, y);
        if (status != FLT_SUCCESS) return status;
    }
    return FLT_SUCCESS;
}

// hostMemAlloc may refuse a block of 0 bytes; every buffer gets at least one.
void *allocateAtLeastOne(uint32_t size) { return hostMemAlloc(size != 0 ? size : 1); }

}  // namespace

int32_t decodeCompositeImage(int32_t file, const CompositePlan &plan, const CompositeRowSink &sink) {
    if (sink.deliver == nullptr) return FLT_INVALID_PARAMETER;  // nowhere to hand the rows
    CompositeGeometry geometry;
    int32_t status = planCompositeGeometry(plan, &geometry);
    if (status != FLT_SUCCESS) return status;

    auto *input = static_cast<uint8_t *>(allocateAtLeastOne(geometry.inputBufferSize));
    if (input == nullptr) return FLT_NO_MEMORY;
    auto *row = static_cast<uint8_t *>(allocateAtLeastOne(geometry.rowBufferSize));
    if (row == nullptr) {
        hostMemFree(input);
        return FLT_NO_MEMORY;
    }
    // Bytes no channel writes (padding, unplaced bytes of a pixel) stay zero.
    std::memset(row, 0, geometry.rowBufferSize);

    const DecodeState state{file, plan, geometry, sink, input, input + geometry.codedBytes, row};
    status = plan.compressed ? decodeRunLength(state) : decodeRaw(state);
    hostMemFree(row);
    hostMemFree(input);
    return status;
}
