// hostBitmapConvertDepth: every pixel read as colour (palette depths through
// their palette), then written at the new depth. Palette indices survive
// where the new depth can hold them (1 -> 4 -> 8 keeps the palette).
#include <cstring>
#include <vector>

#include "bitmap_layout.h"
#include "bitmap_record.h"
#include "bitmap_storage.h"
#include "colour_quantiser.h"
#include "host/host_kernel.h"
#include "host/host_ledger.h"
#include "ledger_state.h"
#include "pixel_access.h"
#include "pixel_colour.h"

namespace {

using namespace host;

bool isPaletteDepth(int32_t depth) { return depth <= 8; }

// Expects red in the top byte, then green and blue, as colourAt returns them; the low byte has no
// influence.
uint8_t lumaOf(uint32_t rgba) { return luminance(rgba >> 24, (rgba >> 16) & 0xFFu, (rgba >> 8) & 0xFFu); }

// Stops at the first pixel whose red, green and blue differ, so only a wholly grey image costs a
// full pass. An image without pixels counts as grey.
bool everyPixelGrey(const HostBitmap &source) {
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t *row = rowAt(source, y);
        for (int32_t x = 0; x < source.width; ++x) {
            uint32_t c = colourAt(source, row, x);
            if ((c >> 24) != ((c >> 16) & 0xFFu) || (c >> 24) != ((c >> 8) & 0xFFu)) return false;
        }
    }
    return true;
}

// The palette indices are kept when the target can address them all.
bool keepsIndices(const HostBitmap &source, int32_t depth) {
    return isPaletteDepth(source.bitsPerPixel) && isPaletteDepth(depth) && depth > source.bitsPerPixel;
}

// Tries the special routes first and falls back to conversion by value. The target must already be
// described and have storage: the by-value route writes no palette and relies on the default one
// from describeBitmap, where an 8-bit grey value is its own index.
void convertPixels(const HostBitmap &source, HostBitmap &target) {
    int32_t depth = target.bitsPerPixel;
    if (keepsIndices(source, depth)) {
        // The whole palette and the source's count go along, so index 1 of a 1-bit image still
        // names the same colour at 8 bits, and colorCount stays that of the source.
        std::memcpy(target.palette, source.palette, sizeof target.palette);
        target.colorCount = source.colorCount;
        for (int32_t y = 0; y < source.height; ++y) {
            const uint8_t *in = rowAt(source, y);
            uint8_t *out = rowAt(target, y);
            for (int32_t x = 0; x < source.width; ++x) writePixel(out, x, depth, readPixel(in, x, source.bitsPerPixel));
        }
        return;
    }
    if (source.bitsPerPixel == 24 && depth == 32) {
        // The common widening of a colour image to one with alpha, a row at a time.
        for (int32_t y = 0; y < source.height; ++y) {
            const uint8_t *in = rowAt(source, y);
            uint8_t *out = rowAt(target, y);
            for (int32_t x = 0; x < source.width; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
        }
        return;
    }
    // Only real colour needs a chosen palette. Grey images fall through and keep the grey ramp,
    // where each luminance maps to itself.
    if (depth == 8 && source.bitsPerPixel >= 24 && !everyPixelGrey(source)) {
        quantiseColours(source, target);
        return;
    }
    // The rest go by value: 8 from 16 takes the high byte, 16 from 8 is x257.
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t *in = rowAt(source, y);
        uint8_t *out = rowAt(target, y);
        for (int32_t x = 0; x < source.width; ++x) {
            uint32_t c = colourAt(source, in, x);
            uint32_t value = 0;
            switch (depth) {
            // Luminance 127 gives 1 and 128 gives 0, matching the default 1-bit palette.
            case 1: value = lumaOf(c) < 128 ? 1 : 0; break;  // entry 0 white, 1 black
            // Adding 127 rounds to the nearest of 16 levels: 128 gives 2047 / 255 = 8, 127 gives
            // 2032 / 255 = 7, and 255 gives 15. The default palette shows level 8 as 8 * 17 = 136.
            case 4: value = (lumaOf(c) * 15u + 127u) / 255u; break;
            case 8: value = lumaOf(c); break;
            case 16: value = lumaOf(c) * 257u; break;
            // Drops the low byte, leaving red, green and blue in 24 bits.
            case 24: value = c >> 8; break;
            default: value = c; break;
            }
            writePixel(out, x, depth, value);
        }
    }
}

}  // namespace

// Builds the result in a local record and assigns it at the end, so every failure leaves the
// destination as it was and the destination may be the source itself. A different destination is
// overwritten without releasing storage it held.
HOST_API int32_t FLT_CALL hostBitmapConvertDepth(HostBitmap *destination, HostBitmap *source, int32_t bitsPerPixel,
                                                 int32_t option, int32_t a, int32_t b, int32_t c, int32_t d,
                                                 int32_t e) {
    (void)option, (void)a, (void)b, (void)c, (void)d, (void)e;
    if (destination == nullptr || !hasPixels(source) || !isDepth(bitsPerPixel)) return HOST_FAILED;
    if (countOperation(HOST_FAULT_BITMAP) != Fault::none) return HOST_FAILED;
    // Checked after countOperation, so even a conversion with nothing to do counts as an
    // operation.
    if (source->bitsPerPixel == bitsPerPixel && destination == source) return HOST_OK;

    HostBitmap target;
    if (!describeBitmap(target, source->width, source->height, bitsPerPixel)) return HOST_FAILED;
    target.orientation = source->orientation;
    target.orientationFlags = source->orientationFlags;
    target.xResolution = source->xResolution;
    target.yResolution = source->yResolution;
    if (!attachStorage(target, source->memoryKind)) return HOST_FAILED;
    // Same depth into another record is a plain copy. Width and depth agree, so both have the same
    // row length and the source's byte count fits the target.
    if (source->bitsPerPixel == bitsPerPixel) {
        std::memcpy(target.palette, source->palette, sizeof target.palette);
        target.colorCount = source->colorCount;
        std::memcpy(target.pixels, source->pixels, static_cast<size_t>(imageBytes(*source)));
    } else {
        convertPixels(*source, target);
    }
    // In place, the old storage can go only now that its pixels have been read. attachStorage set
    // the new lock count to 0, so the caller's outstanding locks are carried over.
    if (destination == source) {
        target.lockCount = source->lockCount;
        detachStorage(*source);
    }
    *destination = target;
    return HOST_OK;
}
