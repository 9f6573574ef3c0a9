/*
 * Turns one image into a flat PSD file. The image is read and copied into a host bitmap, which
 * then goes to fltSave with the chosen depth. The save writes under a temporary name, and the
 * output name is taken over only by the final commit. Failures on the way leave as exceptions, so
 * a normal return means the save succeeded.
 */
#include "create_command.h"

#include <iostream>

#include "conversion_host.h"
#include "host_handles.h"
#include "image_reader.h"
#include "psdfilter.h"
#include "replacing_file.h"
#include "tool_error.h"

namespace psdtool {

namespace {

constexpr int32_t kDefaultDpi = 72;

int32_t naturalDepth(ImageNature nature) {
    switch (nature) {
    case ImageNature::Bilevel: return 1;
    case ImageNature::Gray:
    case ImageNature::Palette: return 8;
    case ImageNature::Colour: return 24;
    }
    return 24;
}

// Puts the image into a host bitmap with storage: 24 bits for colour, else 8
// bits with a grey ramp or the image's palette.
void fillMainBitmap(HostBitmap &bitmap, const Image &image, const std::string &displayName) {
    // Storage depth follows the channels, not the depth asked of the save: a one-channel bilevel
    // image sits here in 8 bits while the request says 1.
    const int32_t depth = image.channels == 3 ? 24 : 8;
    if (hostBitmapInit(&bitmap, image.width, image.height, depth) != HOST_OK ||
        hostBitmapAllocate(&bitmap, 1) != HOST_OK)
        throw fileError(displayName, "image too large for the host's memory (" + std::to_string(image.width) + " x " +
                                         std::to_string(image.height) + ")");
    if (depth == 8) {
        if (image.nature == ImageNature::Palette) {
            std::vector<uint8_t> entries;
            // Four bytes per entry, blue first and a zero last, so 3 colours give 12 bytes.
            for (const Colour &c : image.palette) entries.insert(entries.end(), {c.blue, c.green, c.red, 0});
            bitmap.colorCount = static_cast<int32_t>(image.palette.size());
            hostBitmapPutColors(&bitmap, entries.data(), bitmap.colorCount);
        } else {
            bitmap.colorCount = HOST_PALETTE_ENTRIES;
            hostBitmapGrayPalette(&bitmap);
        }
    }
    const int32_t rowBytes = static_cast<int32_t>(image.rowBytes());
    // A row counts as stored only when the host reports exactly rowBytes; a shorter count throws.
    for (int32_t y = 0; y < image.height; ++y)
        if (hostBitmapPutRow(&bitmap, image.row(y), y, 0, rowBytes) != rowBytes)
            throw fileError(displayName, "the host refused a row");
}

}  // namespace

int runCreate(const CreateOptions &options) {
    HostBitmapRecord main;
    // The block ends the image's life before the save, so its pixels are not held beside the
    // bitmap's copy.
    int32_t depth = 0;
    {
        const Image image = readImage(options.image);
        const std::string displayName = options.image == "-" ? "standard input" : options.image;
        if (image.droppedAlpha)
            std::cerr << "psdtool: note: " << displayName
                      << ": transparency dropped (a flat PSD file holds no alpha channel)\n";
        depth = options.bitsPerPixel.value_or(naturalDepth(image.nature));
        fillMainBitmap(*main.get(), image, displayName);
        // Each axis falls back by itself: without --dpi, an image giving only x = 96 yields 96 by
        // 72.
        main->xResolution = options.dpi.value_or(image.xDpi.value_or(kDefaultDpi));
        main->yResolution = options.dpi.value_or(image.yDpi.value_or(kDefaultDpi));
    }

    ReplacingFile replacing(options.out);
    // Must outlive the fltSave call, since the request keeps a bare pointer into this string.
    const std::string temporary = replacing.temporaryName();
    SaveConversion conversion;
    SaveRequest request{};
    request.FileName = temporary.c_str();
    request.Bitmap = main.get();
    request.BitsPerPixel = depth;
    conversion.attach(request);
    const int32_t status = fltSave(&request);
    if (status != FLT_SUCCESS) throw statusError(options.out, status);
    replacing.commit();
    return kExitSuccess;
}

}  // namespace psdtool
