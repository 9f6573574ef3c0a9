/*
 * Opens the requested file, walks past its header and sections to the image data, describes the
 * coming rows in the request's Bitmap, then either passes the open file to the layer path or has
 * the composite decoder push rows to the host. The image data position is noted before any palette
 * work, because reading an indexed palette moves the file back to the colour table. Rows return
 * through a small adapter that adds the row count, and a refusal from the host ends decoding and
 * becomes the result.
 */
#include "load/composite_loader.h"

#include <cstring>

#include "filter/host_io.h"
#include "filter/host_palette.h"
#include "host/host_kernel.h"
#include "load/composite_decoder.h"
#include "load/deliver_load_row.h"
#include "load/load_layer_rows.h"
#include "psd/field_reader.h"
#include "psd/file_header.h"
#include "psd/psd_layout.h"

namespace {

// Narrower than the decoder's own 1 to 32 check: a depth of 2 or 12 is refused here, before the
// file is opened.
bool isLoadableBitsPerPixel(int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
    }
}

// Serves the failures met while walking the sections; unlike closeAndFreeWith it leaves the bitmap
// unfreed.
int32_t closeWith(int32_t file, int32_t status) {
    hostFileClose(file);
    return status;
}

int32_t closeAndFreeWith(int32_t file, HostBitmap *bitmap, int32_t status) {
    hostFileClose(file);
    hostBitmapFree(bitmap);
    return status;
}

// The indexed colour table always sits at offset 30, whatever the colour mode
// data length says: 256 reds, 256 greens, 256 blues.
int32_t putIndexedPalette(int32_t file, HostBitmap *bitmap, uint8_t *palette) {
    if (hostFileSeek(file, PSD_HEADER_BLOCK_SIZE, HOST_SEEK_SET) < 0) return FLT_SEEK_FAILED;
    uint8_t table[PSD_COLOR_TABLE_SIZE];
    if (readExact(file, table, sizeof table) != FLT_SUCCESS) return FLT_READ_FAILED;
    for (uint32_t i = 0; i < PSD_COLOR_TABLE_ENTRIES; ++i) {
        uint8_t *entry = palette + i * PALETTE_ENTRY_SIZE;
        // The table is planar while the palette is interleaved: entry 1 takes red from byte 1,
        // green from byte 257 and blue from byte 513.
        entry[PALETTE_BLUE] = table[2 * PSD_COLOR_TABLE_ENTRIES + i];
        entry[PALETTE_GREEN] = table[PSD_COLOR_TABLE_ENTRIES + i];
        entry[PALETTE_RED] = table[i];
    }
    bitmap->colorCount = PSD_COLOR_TABLE_ENTRIES;
    hostBitmapPutColors(bitmap, palette, PSD_COLOR_TABLE_ENTRIES);
    return FLT_SUCCESS;
}

// Bitmap mode: a set bit is black.
void putBitmapPalette(HostBitmap *bitmap, uint8_t *palette) {
    // Only the three colour bytes are set; the rest of the entry keeps the zeros loadPsdImage
    // initialised it with.
    std::memset(palette, 255, 3);
    std::memset(palette + PALETTE_ENTRY_SIZE, 0, 3);
    bitmap->colorCount = 2;
    hostBitmapPutColors(bitmap, palette, 2);
}

// The decoder passes a sink only the row index, so the row count needed to flag the last row
// travels here: with 100 rows, row 99 is the last.
struct RowTarget {
    const LoadRequest *request;
    int32_t rowCount;
};

int32_t deliverCompositeRow(void *context, const uint8_t *row, int32_t rowIndex) {
    const auto *target = static_cast<const RowTarget *>(context);
    return deliverLoadRow(target->request, row, rowIndex, target->rowCount);
}

}  // namespace

int32_t loadPsdImage(LoadRequest *request) {
    // Without a request or a bitmap there is nothing to read the depth from.
    if (request == nullptr || request->Bitmap == nullptr) return FLT_INVALID_PARAMETER;
    HostBitmap *bitmap = request->Bitmap;
    uint8_t palette[PSD_COLOR_TABLE_ENTRIES * PALETTE_ENTRY_SIZE] = {};

    const int32_t bitsPerPixel = bitmap->bitsPerPixel;
    if (!isLoadableBitsPerPixel(bitsPerPixel)) return FLT_UNSUPPORTED_BITS_PER_PIXEL;
    if (request->FileName == nullptr) return FLT_NO_FILE_NAME;
    const int32_t file = hostFileOpen(request->FileName, HOST_OPEN_READ, HOST_PERMIT_READ);
    if (file < 0) return FLT_OPEN_FAILED;

    uint8_t block[PSD_HEADER_BLOCK_SIZE];
    if (readExact(file, block, sizeof block) != FLT_SUCCESS) return closeWith(file, FLT_READ_FAILED);
    PsdHeader header;
    psdDecodeHeader(block, &header);

    // The header block ends where the colour mode data begins, so this skip starts at that data's
    // first byte.
    skipForward(file, header.colorModeDataLength);
    if (psdSkipSection(file) != FLT_SUCCESS) return closeWith(file, FLT_READ_FAILED);  // image resources
    if (psdSkipSection(file) != FLT_SUCCESS) return closeWith(file, FLT_READ_FAILED);  // layer and mask information
    uint8_t compression[2];
    if (readExact(file, compression, sizeof compression) != FLT_SUCCESS) return closeWith(file, FLT_READ_FAILED);
    const bool compressed = compression[0] != 0 || compression[1] != 0;
    const uint32_t imageDataOffset = static_cast<uint32_t>(tellPosition(file));

    // Modes that set no palette below, such as CMYK, keep this count of 0.
    bitmap->colorCount = 0;
    bitmap->orientation = 0;
    bitmap->orientationFlags = 0;
    switch (header.colorMode) {
    case PSD_MODE_INDEXED: {
        int32_t status = putIndexedPalette(file, bitmap, palette);
        if (status != FLT_SUCCESS) return closeAndFreeWith(file, bitmap, status);
        break;
    }
    case PSD_MODE_BITMAP: putBitmapPalette(bitmap, palette); break;
    case PSD_MODE_GRAYSCALE:
    case PSD_MODE_DUOTONE:
        // A 16-bit grey destination gets no palette; the value range set below describes it
        // instead.
        if (bitsPerPixel != 16) {
            bitmap->colorCount = 256;
            hostBitmapGrayPalette(bitmap);
        }
        break;
    default: break;
    }
    if (bitsPerPixel == 16) {
        bitmap->lowBit = 0;
        bitmap->highBit = 15;
        bitmap->lowValue = 0;
        bitmap->highValue = 65535;
    }

    // Taken before the 32-bit refusal, which therefore covers the composite only. The file is
    // handed over open, and nothing is released here.
    if (request->Layer != nullptr) return loadLayerRows(request, file, header.colorMode, header.depth);
    // 32-bit samples are floating point: their bytes read as 8- or 16-bit
    // levels would deliver noise as if it were the picture.
    if (header.depth == 32) return closeAndFreeWith(file, bitmap, FLT_UNSUPPORTED_BITS_PER_PIXEL);

    CompositePlan plan{};
    plan.imageDataOffset = imageDataOffset;
    plan.compressed = compressed;
    plan.fileWidth = header.width;
    plan.fileHeight = header.height;
    plan.depth = header.depth;
    plan.storedChannels = header.storedChannels;
    plan.channels = header.channels;
    plan.colorMode = header.colorMode;
    plan.bitsPerPixel = bitsPerPixel;
    // Output size comes from the host's bitmap, not the header, so it may differ from fileWidth
    // and fileHeight.
    plan.outputWidth = bitmap->width;
    plan.outputRows = bitmap->height;
    plan.bytesPerLine = bitmap->bytesPerLine;
    RowTarget target{request, bitmap->height};
    const CompositeRowSink sink{deliverCompositeRow, &target};
    const int32_t status = decodeCompositeImage(file, plan, sink);
    // The bitmap is freed after success too, once the last row has been delivered.
    return closeAndFreeWith(file, bitmap, status);
}
