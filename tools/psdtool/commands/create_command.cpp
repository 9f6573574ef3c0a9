#include "commands/create_command.h"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "bitmaps/save_conversion.h"
#include "host/host_raii.hpp"
#include "formats/image_reader.h"
#include "commands/layered_create.h"
#include "psdfilter.h"
#include "document/save_document.h"
#include "report/tool_error.h"
#include "report/usage_error.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace psdtool {

namespace {

// A large bitmap is written once from the input and read three times by the
// save: huge pages spare tens of thousands of page faults and TLB misses.
// Only advice: without it the pages are simply small.
void preferHugePages([[maybe_unused]] uint8_t *pixels, [[maybe_unused]] size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const auto start = (reinterpret_cast<uintptr_t>(pixels) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(pixels) + bytes) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#endif
}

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

// Decodes straight into a host bitmap with storage: 24 bits for colour, else 8
// bits with a grey ramp or the image's palette.
class HostBitmapTarget : public PixelTarget {
public:
    HostBitmapTarget(HostBitmap &bitmap, std::string displayName)
        : bitmap_(bitmap), displayName_(std::move(displayName)) {}

    void prepare(const Image &image) override {
        const int32_t depth = image.channels == 3 ? 24 : 8;
        if (hostBitmapInit(&bitmap_, image.width, image.height, depth) != HOST_OK ||
            hostBitmapAllocate(&bitmap_, 1) != HOST_OK || bitmap_.pixels == nullptr)
            throw fileError(displayName_, "image too large for the host's memory (" + std::to_string(image.width) +
                                              " x " + std::to_string(image.height) + ")");
        preferHugePages(bitmap_.pixels, static_cast<size_t>(bitmap_.bytesPerLine) * static_cast<size_t>(image.height));
        if (depth == 8 && image.nature == ImageNature::Palette) {
            std::vector<uint8_t> entries;
            for (const Colour &c : image.palette) entries.insert(entries.end(), {c.blue, c.green, c.red, 0});
            bitmap_.colorCount = static_cast<int32_t>(image.palette.size());
            hostBitmapPutColors(&bitmap_, entries.data(), bitmap_.colorCount);
        } else if (depth == 8) {
            bitmap_.colorCount = HOST_PALETTE_ENTRIES;
            hostBitmapGrayPalette(&bitmap_);
        }
    }

    // The host's own storage, rows top first (orientation 0).
    uint8_t *row(int32_t y) override {
        return bitmap_.pixels + static_cast<size_t>(y) * static_cast<size_t>(bitmap_.bytesPerLine);
    }

private:
    HostBitmap &bitmap_;
    std::string displayName_;
};

}  // namespace

int runCreate(const CreateOptions &options) {
    if (!options.layers.empty() || options.manifest) return runLayeredCreate(options);
    if (options.image.empty()) throw UsageError("create: IMAGE is required without --layer or --manifest");
    const std::string displayName = options.image == "-" ? "standard input" : options.image;
    host::OwnedBitmap main;
    HostBitmapTarget target(*main.get(), displayName);
    const Image image = readImage(options.image, target);
    if (image.droppedAlpha)
        std::cerr << "psdtool: note: " << displayName
                  << ": transparency dropped (a flat PSD file holds no alpha channel)\n";
    if (image.reducedDepth)
        std::cerr << "psdtool: note: " << displayName
                  << ": samples of more than 8 bits reduced to 8 bits (PSD files are saved at 8 bits a sample)\n";
    const int32_t depth = options.bitsPerPixel.value_or(naturalDepth(image.nature));
    main->xResolution = options.dpi.value_or(image.xDpi.value_or(kDefaultDpi));
    main->yResolution = options.dpi.value_or(image.yDpi.value_or(kDefaultDpi));

    saveDocument(options.out, *main.get(), depth);
    return kExitSuccess;
}

}  // namespace psdtool
