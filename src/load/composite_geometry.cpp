#include "load/composite_geometry.h"

#include "psd/psd_layout.h"
#include "psdfilter.h"

namespace {

uint32_t smaller(uint64_t a, uint64_t b) { return static_cast<uint32_t>(a < b ? a : b); }

}  // namespace

int32_t planCompositeGeometry(const CompositePlan &plan, CompositeGeometry *geometry) {
    CompositeGeometry g{};
    // A stride of 0 would stack every sample on the first byte.
    if (plan.bitsPerPixel < 1 || plan.bitsPerPixel > 32) return FLT_UNSUPPORTED_BITS_PER_PIXEL;
    // A destination of negative size describes no bitmap.
    if (plan.outputWidth < 0 || plan.outputRows < 0 || plan.bytesPerLine < 0) return FLT_INVALID_PARAMETER;
    // A negative depth has no row length; a file without channels holds no image.
    if (plan.depth < 0 || plan.channels < 1 || plan.storedChannels < plan.channels) return FLT_INVALID_FORMAT;

    g.cmyk = plan.colorMode == PSD_MODE_CMYK;
    g.fifthChannel = plan.channels == 5;
    g.bytesPerPixel = static_cast<uint32_t>(plan.bitsPerPixel + 7) / 8 + (g.cmyk ? 1 : 0);
    g.twoByteRule = g.bytesPerPixel == 2;
    g.keptChannels = smaller(static_cast<uint32_t>(plan.channels), COMPOSITE_MAX_CHANNELS);
    g.placedChannels = g.twoByteRule ? 1 : smaller(g.keptChannels, g.bytesPerPixel);
    g.planar = !g.twoByteRule && g.placedChannels == g.bytesPerPixel &&
               (g.bytesPerPixel == 3 || g.bytesPerPixel == 4);

    const uint64_t rowBytes = (static_cast<uint64_t>(plan.depth) * plan.fileWidth + 7) / 8;
    // A byte count is 16 bits, so no coded row is longer than 65535 bytes however
    // wide the file claims to be.
    const uint64_t codedSize = plan.compressed ? (2 * rowBytes < 65535 ? 2 * rowBytes : 65535) : 0;
    const uint64_t planesSize = g.planar ? g.placedChannels * rowBytes : (plan.compressed ? 0 : rowBytes);
    const uint64_t inputSize = codedSize + planesSize;
    uint64_t rowSize = static_cast<uint64_t>(plan.bytesPerLine);
    if (g.cmyk) {
        // Room for the unconverted pixels, and never less than the host reads.
        uint64_t cmykSize = (static_cast<uint64_t>(plan.outputWidth) * static_cast<uint64_t>(plan.depth) *
                                 static_cast<uint64_t>(plan.channels) + 7) / 8;
        if (cmykSize > rowSize) rowSize = cmykSize;
    }
    // Raw rows of no bytes (width or depth 0) read nothing, so nothing in the
    // file would bound a loop over rows the host asks for. Run-length rows still
    // read a count each, so the file's end bounds them (and saved width-0 files load).
    if (rowBytes == 0 && plan.outputRows > 0 && !plan.compressed) return FLT_INVALID_FORMAT;
    // hostMemAlloc takes a 32-bit size: anything larger cannot be allocated.
    if (inputSize > UINT32_MAX || rowSize > UINT32_MAX) return FLT_NO_MEMORY;
    g.channelRowBytes = static_cast<uint32_t>(rowBytes);
    g.codedBytes = static_cast<uint32_t>(codedSize);
    g.inputBufferSize = static_cast<uint32_t>(inputSize);
    g.rowBufferSize = static_cast<uint32_t>(rowSize);

    for (uint32_t c = 0; c < g.placedChannels; ++c) {
        if (g.twoByteRule) {
            g.placedBytes[c] = smaller(g.channelRowBytes, g.rowBufferSize);
        } else if (g.rowBufferSize <= c) {
            g.placedBytes[c] = 0;
        } else {
            g.placedBytes[c] = smaller(g.channelRowBytes, (g.rowBufferSize - c - 1) / g.bytesPerPixel + 1);
        }
    }
    if (g.planar) {
        g.planarPixels = g.channelRowBytes;
        for (uint32_t c = 0; c < g.placedChannels; ++c)
            if (g.placedBytes[c] < g.planarPixels) g.planarPixels = g.placedBytes[c];
    }
    if (g.cmyk) {
        const uint32_t inputPixelBytes = g.fifthChannel ? 5 : 4;
        g.cmykPixels = smaller(static_cast<uint64_t>(plan.outputWidth), g.rowBufferSize / inputPixelBytes);
    }
    *geometry = g;
    return FLT_SUCCESS;
}
