// The host's side of fltSave: BeginConversion, GetConvertedRow and
// EndConversion for a main bitmap of 8 (palette or grey) or 24 bits per pixel.
//
// The converted bitmap is a description without storage; each row is converted
// when the filter asks for it, so a save holds the main bitmap and a few rows.
//   24 bits: red, green, blue.
//   8 bits:  grey levels (grey palette) when every pixel is grey; else the
//            image's own palette, or its colours when there are at most 256;
//            else the host's own conversion (hostBitmapConvertDepth, median
//            cut to 256), made once for the whole image.
//   1 bit:   palette entry 0 white, 1 black, so a set bit is black; pixels
//            darker than middle grey (by luminance) are black.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "formats/image.h"
#include "host/host_raii.hpp"
#include "psdfilter.h"

namespace psdtool {

class SaveConversion {
public:
    SaveConversion();
    ~SaveConversion();
    SaveConversion(const SaveConversion &) = delete;
    SaveConversion &operator=(const SaveConversion &) = delete;

    // Fills the request's callbacks and callback data with this conversion.
    void attach(SaveRequest &request);

    // The 8-bit conversion chose grey levels.
    bool convertedToGray() const { return mode_ == Mode::GrayFromIndex || mode_ == Mode::GrayFromRgb; }

    static int32_t FLT_CALL beginConversion(HostBitmap *bitmap, HostBitmap **converted, int32_t bitsPerPixel,
                                            uint32_t *flags, uint8_t **rowBuffer, int32_t rowCount,
                                            FltHostValue callbackData1, FltHostValue callbackData2,
                                            uint8_t **palette);
    static int32_t FLT_CALL getConvertedRow(HostBitmap *bitmap, HostBitmap *converted, uint8_t *rowBuffer,
                                            int32_t row, int32_t rowCount, uint32_t flags,
                                            FltHostValue callbackData1, FltHostValue callbackData2,
                                            uint8_t *palette);
    static int32_t FLT_CALL endConversion(HostBitmap *bitmap, HostBitmap **converted, uint32_t *flags,
                                          uint8_t **rowBuffer, uint8_t **palette);

private:
    enum class Mode {
        None,
        Copy24,         // 24 from 24
        Expand24,       // 24 from an 8-bit palette
        GrayFromIndex,  // 8 grey from an 8-bit palette of grey colours
        GrayFromRgb,    // 8 grey from 24-bit grey pixels
        OwnIndex,       // 8 from 8: the image's own palette and indices
        MapColours,     // 8 from 24 with at most 256 colours
        Quantise,       // 8 from 24 with more: rows of the host's conversion
        Bits,           // 1 from either
    };

    int32_t begin(const HostBitmap &main, int32_t bitsPerPixel);
    bool convertRow(const HostBitmap &main, int32_t row);
    void choose8From8(const HostBitmap &main);
    // False when the host has no room for the quantised image.
    bool choose8From24(const HostBitmap &main);
    void setPalette(const std::vector<Colour> &colours);
    bool readSourceRow(const HostBitmap &main, int32_t row);
    // The colour an 8-bit main bitmap shows for a palette index (a grey level without a palette).
    Colour indexColour(const HostBitmap &main, uint8_t index) const;
    Colour sourceColour(const HostBitmap &main, const uint8_t *row, int32_t x) const;

    Mode mode_ = Mode::None;
    HostBitmap converted_;
    std::vector<uint8_t> rowBuffer_;
    std::vector<uint8_t> paletteBlock_;  // 8 bytes, then 256 entries of blue, green, red, 0
    std::vector<uint8_t> source_;        // one row of the main bitmap
    std::array<uint8_t, 256> indexLevel_{};  // GrayFromIndex: level of each index; Bits: 1 when black
    std::vector<uint32_t> paletteColours_;  // MapColours: the palette as 0xRRGGBB, ascending; index = position
    host::OwnedBitmap quantised_;  // Quantise: the whole image at 8 bits, as the host converts it
};

}  // namespace psdtool
