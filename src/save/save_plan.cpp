/*
 * Decides whether a save can go ahead and in what shape. checkSaveRequest looks at the request
 * alone and must pass before any callback is called; planSave runs after BeginConversion and
 * derives sizes, colour mode and row handling from what the host handed out. A plan that is
 * refused may be partly filled, so it is usable only when planSave returns success.
 */
#include "save/save_plan.h"

#include "host/host_kernel.h"
#include "psd/psd_layout.h"

namespace {

bool dimensionFits(int32_t value) { return value >= 0 && value <= SAVE_MAX_DIMENSION; }

}  // namespace

int32_t checkSaveRequest(const SaveRequest *request) {
    if (request == nullptr) return FLT_INVALID_PARAMETER;
    const int32_t bits = request->BitsPerPixel;
    if (bits != 1 && bits != 8 && bits != 24) return FLT_UNSUPPORTED_BITS_PER_PIXEL;
    // Without all three callbacks a conversion could not be both begun and ended.
    if (request->Bitmap == nullptr || request->BeginConversion == nullptr || request->GetConvertedRow == nullptr ||
        request->EndConversion == nullptr)
        return FLT_INVALID_PARAMETER;
    return FLT_SUCCESS;
}

int32_t planSave(const SaveRequest &request, const ConversionHandout &handout, SavePlan *plan) {
    const HostBitmap *converted = handout.converted;
    if (converted == nullptr || handout.rowBuffer == nullptr) return FLT_INVALID_PARAMETER;
    const HostBitmap &main = *request.Bitmap;
    // The header and the byte-count table follow the converted bitmap's size,
    // the row loop the main bitmap's: they must agree.
    if (!dimensionFits(converted->width) || !dimensionFits(converted->height)) return FLT_INVALID_PARAMETER;
    if (converted->width != main.width || converted->height != main.height) return FLT_INVALID_PARAMETER;

    const int32_t bits = request.BitsPerPixel;
    const uint32_t width = static_cast<uint32_t>(converted->width);
    plan->planes = bits == 24 ? 3 : 1;
    plan->width = converted->width;
    plan->height = converted->height;
    // Rounds up to whole bytes: 10 pixels at 1 bit give 17 / 8 = 2 bytes.
    plan->planeRowBytes = bits == 1 ? (width + 7) / 8 : width;
    // Twice the row leaves room for the count bytes of packing: a 1-byte row can take 2 bytes, and
    // packBitsBound gives 202 for 200.
    plan->packedBufferSize = bits == 1 ? (2 * (width + 7)) / 8 : 2 * width;
    plan->depth = bits == 1 ? 1 : 8;
    // Inversion and gathering read one whole converted row from the row buffer.
    const uint32_t rowBytes = plan->planeRowBytes * static_cast<uint32_t>(plan->planes);
    // The sign is tested first because a negative value cast to unsigned would look like a very
    // long row and pass.
    if (converted->bytesPerLine < 0 || static_cast<uint32_t>(converted->bytesPerLine) < rowBytes)
        return FLT_INVALID_PARAMETER;
    plan->bytesPerLine = static_cast<uint32_t>(converted->bytesPerLine);

    bool readsPalette = false;
    if (bits == 1) {
        plan->colorMode = PSD_MODE_BITMAP;
        readsPalette = true;
    } else if (bits == 8) {
        // Any answer other than 1 makes the document indexed, which in turn makes the palette
        // mandatory.
        plan->colorMode = hostBitmapIsGray(converted) == 1 ? PSD_MODE_GRAYSCALE : PSD_MODE_INDEXED;
        readsPalette = plan->colorMode == PSD_MODE_INDEXED;
    } else {
        plan->colorMode = PSD_MODE_RGB;
    }
    // Has to stay ahead of the next statement, which reads the palette for 1-bit images.
    if (readsPalette && handout.palette == nullptr) return FLT_INVALID_PARAMETER;
    // Only the red byte of entry 0 is looked at: a black entry has 0 there and the rows are
    // inverted, a white one has 255 and they are kept.
    plan->invertRows = bits == 1 && handout.palette[PALETTE_BLOCK_FIRST_ENTRY + PALETTE_RED] != 255;
    plan->bottomRowFirst = main.orientation == 2;
    plan->xResolution = converted->xResolution;
    plan->yResolution = converted->yResolution;
    return FLT_SUCCESS;
}
