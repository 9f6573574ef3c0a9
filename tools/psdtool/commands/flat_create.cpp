/*
 * Reads one image, notes what a flat file loses, and saves it with the depth and resolution taken
 * from the options first and the image second.
 */
#include "commands/flat_create.h"

#include <iostream>

#include "bitmaps/layer_image.h"
#include "document/save_document.h"
#include "files/file_stream.h"

namespace psdtool {

namespace {

// Gives the depth used when --bpp is absent. The return after the switch covers a value outside
// the listed enumerators.
int32_t naturalDepth(ImageNature nature) {
    switch (nature) {
    case ImageNature::Bilevel: return 1;
    case ImageNature::Gray:
    case ImageNature::Palette: return 8;
    case ImageNature::Colour: return 24;
    }
    return 24;
}

}  // namespace

void saveFlat(const std::string &imageName, const CreateOptions &options) {
    const std::string displayName = displayNameOf(imageName);
    LayerImage image = readLayerImage(imageName, Alpha::OnWhite);
    if (image.droppedAlpha)
        std::cerr << "psdtool: note: " << displayName
                  << ": transparency put on white (a flat PSD file holds no alpha channel)\n";
    if (image.reducedDepth)
        std::cerr << "psdtool: note: " << displayName
                  << ": samples of more than 8 bits reduced to 8 bits (PSD files are saved at 8 bits a sample)\n";
    const int32_t depth = options.bitsPerPixel.value_or(naturalDepth(image.nature));
    // A reference into image, which must therefore outlive the save.
    HostBitmap &main = *image.pixels.get();
    // Each axis falls back by itself: --dpi 300 sets both, while without it an image that gives
    // only a horizontal value gets kDefaultDpi vertically.
    main.xResolution = options.dpi.value_or(image.xDpi.value_or(kDefaultDpi));
    main.yResolution = options.dpi.value_or(image.yDpi.value_or(kDefaultDpi));
    saveDocument(options.out, main, depth);
}

}  // namespace psdtool
