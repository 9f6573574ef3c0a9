/*
 * Reads a PSD front to back and fills an ImageFileInfo on the way, so each step relies on the file
 * position the one before it left. Both public probes run probeWith and differ in one flag, which
 * decides how 16-bit CMYK is treated. The header is checked before info is touched; later failures
 * return at once and leave the fields set so far. The layer directory comes last, because a
 * requested layer overrides the size already taken from the composite.
 */
#include "psd/probe.h"

#include <cstring>

#include "filter/host_io.h"
#include "psd/field_reader.h"
#include "psd/file_header.h"
#include "psd/image_resources.h"
#include "psd/layer_directory.h"
#include "psd/psd_layout.h"

static const char RUN_LENGTH_TEXT[] = "Run Length";
// probeWith copies the text with its terminator and no length check of its own, so this keeps a
// longer text from compiling.
static_assert(sizeof RUN_LENGTH_TEXT <= sizeof(ImageFileInfo::Compression));

// The int16_t operands are promoted to int before multiplying, so no product overflows. On refusal
// *bitsPerPixel is left untouched.
int32_t psdProbeBitsPerPixel(int16_t colorMode, int16_t depth, int16_t channels, int32_t *bitsPerPixel) {
    // Greyscale ignores the channel count: an alpha channel adds nothing to the result.
    if (colorMode == PSD_MODE_GRAYSCALE) {
        *bitsPerPixel = depth == 16 ? 16 : 8;
        return FLT_SUCCESS;
    }
    if (colorMode == PSD_MODE_CMYK) {
        // Colour comes out as RGB; a fifth channel as alpha.
        if (depth != 8 || channels < 4) return FLT_UNSUPPORTED_MODE;
        *bitsPerPixel = (channels - 1) * 8;
        return FLT_SUCCESS;
    }
    *bitsPerPixel = depth * channels;
    return FLT_SUCCESS;
}

uint32_t psdSizeInMemory(int32_t width, int32_t bitsPerPixel, int32_t height) {
    uint32_t rowBits = static_cast<uint32_t>(width) * static_cast<uint32_t>(bitsPerPixel);
    // Rounds the bits up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) >> 3
    // is 18, and clearing the low two bits gives 16 bytes for 15 used.
    uint32_t rowBytes = ((rowBits + 31u) >> 3) & ~3u;
    return rowBytes * static_cast<uint32_t>(height);
}

// The header block, and the checks that refuse a file before anything of info
// is written.
static int32_t readProbeHeader(int32_t file, PsdHeader *header) {
    // The host may hand over the file at any position.
    hostFileSeek(file, 0, HOST_SEEK_SET);
    uint8_t block[PSD_HEADER_BLOCK_SIZE];
    int32_t status = readExact(file, block, sizeof block);
    if (status != FLT_SUCCESS) return status;
    if (!psdHasFileSignature(block)) return FLT_INVALID_FORMAT;
    psdDecodeHeader(block, header);
    if (header->version != PSD_VERSION) return FLT_INVALID_FORMAT;
    // Modes are tested as a range, 0 to 4, so duotone (8) is refused along with negative values.
    if (header->colorMode < PSD_MODE_BITMAP || header->colorMode > PSD_MODE_CMYK) return FLT_UNSUPPORTED_MODE;
    return FLT_SUCCESS;
}

// Replaces the composite's size with that of layer `index` and reports the
// layer's position.
static int32_t describeChosenLayer(int32_t file, ImageFileInfo *info, LayerDirectory *directory, int32_t index,
                                   LayerInfo *layer) {
    uint32_t bytes = static_cast<uint32_t>(directory->layerCount) * sizeof(LayerEntry);
    auto *entries = static_cast<LayerEntry *>(hostMemAlloc(bytes));
    if (entries == nullptr) return FLT_NO_MEMORY;
    // The array is only lent to the directory for the second read, which fills it; the pointer is
    // cleared again before the memory is freed.
    directory->entries = entries;
    int32_t status = psdReadLayerDirectory(directory, file);
    if (status == FLT_SUCCESS) {
        const LayerEntry &entry = entries[index];
        // Differences of hostile edges wrap instead of overflowing.
        info->Width = static_cast<int32_t>(static_cast<uint32_t>(entry.right) - static_cast<uint32_t>(entry.left));
        info->Height = static_cast<int32_t>(static_cast<uint32_t>(entry.bottom) - static_cast<uint32_t>(entry.top));
        // Bits per pixel stay those of the composite; only the dimensions change. When the
        // directory read fails, info keeps the composite's size and the failure is returned.
        info->SizeInMemory = psdSizeInMemory(info->Width, info->BitsPerPixel, info->Height);
        layer->top = entry.top;
        layer->left = entry.left;
    }
    directory->entries = nullptr;
    hostMemFree(entries);
    return status;
}

// With cmykAnyDepth, 16-bit CMYK is described as its layers load: 8 bits a
// channel, as an 8-bit document of the same channels.
static int32_t probeWith(int32_t file, ImageFileInfo *info, const LoadRequest *load, bool cmykAnyDepth) {
    PsdHeader header{};
    int32_t status = readProbeHeader(file, &header);
    if (status != FLT_SUCCESS) return status;

    info->Format = FLT_FORMAT_PSD;
    info->Width = static_cast<int32_t>(header.width);
    info->Height = static_cast<int32_t>(header.height);
    int32_t bitsPerPixel = 0;
    // Five-channel 16-bit CMYK is then passed on as depth 8 and comes out as 32 bits; without the
    // flag the same file ends in FLT_UNSUPPORTED_MODE.
    const bool layerDepth = cmykAnyDepth && header.colorMode == PSD_MODE_CMYK && header.depth == 16;
    status = psdProbeBitsPerPixel(header.colorMode, layerDepth ? 8 : header.depth, header.channels, &bitsPerPixel);
    if (status != FLT_SUCCESS) return status;
    info->BitsPerPixel = bitsPerPixel;
    info->SizeInMemory = psdSizeInMemory(info->Width, bitsPerPixel, info->Height);
    info->Orientation = 0;
    // Tested on the whole pixel: 16-bit greyscale gives 2, while 16-bit RGB, at 48 bits, gives 0.
    info->SampleBytes = bitsPerPixel == 16 ? 2 : 0;

    // The header block ends with this length, so the file now stands at the first byte of the
    // colour mode data.
    skipForward(file, header.colorModeDataLength);
    uint32_t resourcesLength = 0;
    status = psdReadU32(file, &resourcesLength);
    if (status != FLT_SUCCESS) return status;
    if (resourcesLength != 0) {
        status = psdScanImageResources(file, info, resourcesLength);
        if (status != FLT_SUCCESS) return status;
    }
    status = psdSkipSection(file);  // layer and mask information
    if (status != FLT_SUCCESS) return status;

    uint16_t compression = 0;
    status = psdReadU16(file, &compression);
    if (status != FLT_SUCCESS) return status;
    // Any method but raw is reported as run-length.
    if (compression != PSD_COMPRESSION_RAW) std::memcpy(info->Compression, RUN_LENGTH_TEXT, sizeof RUN_LENGTH_TEXT);
    info->PageCount = 1;

    // With no entry array this first read serves for the layer count, which sizes the array
    // describeChosenLayer allocates.
    LayerDirectory directory{0, nullptr};
    status = psdReadLayerDirectory(&directory, file);
    if (status != FLT_SUCCESS) return status;
    info->LayerCount = directory.layerCount;

    if (load == nullptr || load->Layer == nullptr) return FLT_SUCCESS;
    // An index outside the file keeps the composite's description, without complaint.
    if (directory.layerCount == 0 || load->LayerIndex < 0 || load->LayerIndex >= directory.layerCount) {
        return FLT_SUCCESS;
    }
    return describeChosenLayer(file, info, &directory, load->LayerIndex, load->Layer);
}

int32_t psdProbe(int32_t file, ImageFileInfo *info, const LoadRequest *load) {
    return probeWith(file, info, load, false);
}

int32_t psdProbeLayerDocument(int32_t file, ImageFileInfo *info, const LoadRequest *load) {
    return probeWith(file, info, load, true);
}
