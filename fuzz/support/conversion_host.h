// A conversion host kept in memory: an image already at the depth to save,
// handed to fltSave row by row through BeginConversion, GetConvertedRow and
// EndConversion. Used by the save fuzzer and the save benchmark.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "psdfilter.h"

namespace psdfuzz {

struct MemoryImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 24;      // 1, 8 or 24: the depth the rows are stored at
    int32_t mainBitsPerPixel = 24;  // what the main bitmap claims to be
    int32_t orientation = 0;        // of the main bitmap: 2 asks for the rows bottom up
    int32_t xResolution = 72;
    int32_t yResolution = 72;
    bool grayPalette = false;       // at 8 bits: the converted bitmap carries the grey ramp
    std::vector<uint8_t> pixels;    // height rows of rowBytes(), stored row 0 first
    std::array<uint8_t, 8 + 4 * 256> paletteBlock{};  // entries blue, green, red, 0 from byte 8

    size_t rowBytes() const;
    const uint8_t *row(int32_t r) const { return pixels.data() + static_cast<size_t>(r) * rowBytes(); }
    // Palette entry i as red, green, blue.
    std::array<uint8_t, 3> color(int i) const;
};

// One save's host: the records and buffers BeginConversion hands out, and what
// the callbacks saw. The SaveRequest's CallbackData1 points to it.
class ConversionHost {
public:
    explicit ConversionHost(const MemoryImage &image);
    ~ConversionHost();
    ConversionHost(const ConversionHost &) = delete;
    ConversionHost &operator=(const ConversionHost &) = delete;

    // A request to save the image at bitsPerPixel into fileName.
    SaveRequest request(const char *fileName, int32_t bitsPerPixel);

    int begins = 0;
    int ends = 0;
    int64_t rowsAsked = 0;

private:
    static int32_t FLT_CALL begin(HostBitmap *bitmap, HostBitmap **converted, int32_t bitsPerPixel, uint32_t *flags,
                                  uint8_t **rowBuffer, int32_t rowCount, FltHostValue data1, FltHostValue data2,
                                  uint8_t **palette);
    static int32_t FLT_CALL getRow(HostBitmap *bitmap, HostBitmap *converted, uint8_t *rowBuffer, int32_t row,
                                   int32_t rowCount, uint32_t flags, FltHostValue data1, FltHostValue data2,
                                   uint8_t *palette);
    static int32_t FLT_CALL end(HostBitmap *bitmap, HostBitmap **converted, uint32_t *flags, uint8_t **rowBuffer,
                                uint8_t **palette);

    const MemoryImage &image_;
    HostBitmap main_{};
    HostBitmap converted_{};
    std::unique_ptr<uint8_t[]> rowBuffer_;
    std::unique_ptr<uint8_t[]> palette_;
    size_t rowBufferBytes_ = 0;
};

}  // namespace psdfuzz
