// A host-side conversion kept in memory for the save tests: the image is
// already at the depth to save, and the three callbacks hand it out row by
// row, recording how the driver called them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "psdfilter.h"
#include "support/psd_writer.h"

namespace savetest {

using psdtest::Bytes;

// Bytes of one converted row at a saved depth of 1, 8 or 24 bits per pixel.
uint32_t convertedRowBytes(int32_t width, int32_t bitsPerPixel);

struct FakeImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 24;      // saved depth; the rows below are stored at it
    int32_t mainBitsPerPixel = 24;  // what the main bitmap claims
    int32_t orientation = 0;        // of the main bitmap
    int32_t xResolution = 72;
    int32_t yResolution = 72;
    bool grayPalette = false;       // the converted bitmap's own palette is the grey ramp
    std::vector<std::array<uint8_t, 3>> colors;  // palette block entries as red, green, blue; the rest zero
    std::vector<Bytes> rows;        // stored rows of convertedRowBytes() bytes, row 0 first

    uint32_t rowBytes() const { return convertedRowBytes(width, bitsPerPixel); }
};

// Rows of pseudo-random bytes with some runs in between, from a seed.
FakeImage makeImage(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t seed);

// How the fake misbehaves, when asked to.
struct FakeBehaviour {
    int32_t beginResult = 1;
    uint64_t failRowCall = 0;       // 1-based GetConvertedRow call that fails; 0 none
    int32_t failRowResult = 0;
    bool nullConverted = false;
    bool nullRowBuffer = false;
    bool nullPalette = false;
    std::optional<int32_t> convertedWidth;   // instead of the image's
    std::optional<int32_t> convertedHeight;
    std::optional<int32_t> bytesPerLine;     // instead of the row rounded up to 4 bytes
};

class FakeConversion {
public:
    explicit FakeConversion(const FakeImage &image, const FakeBehaviour &behaviour = {});
    FakeConversion(const FakeConversion &) = delete;
    FakeConversion &operator=(const FakeConversion &) = delete;

    // A request to save the image at bitsPerPixel (the image's when omitted) into fileName.
    SaveRequest request(const char *fileName, std::optional<int32_t> bitsPerPixel = std::nullopt);

    int begins = 0;
    int ends = 0;
    std::vector<int32_t> rowsAsked;
    std::vector<uint32_t> flagsSeen;    // Flags passed to each GetConvertedRow
    uint32_t flagsAtBegin = 0;
    int wrongArguments = 0;             // callback arguments that were not the ones handed out
    uint32_t filesOpenAtEnd = 0;        // host files open when EndConversion came
    bool endedBeforeBegin = false;

    uint32_t bytesPerLine() const { return bytesPerLine_; }

private:
    static int32_t FLT_CALL begin(HostBitmap *bitmap, HostBitmap **converted, int32_t bitsPerPixel, uint32_t *flags,
                                  uint8_t **rowBuffer, int32_t rowCount, FltHostValue data1, FltHostValue data2,
                                  uint8_t **palette);
    static int32_t FLT_CALL getRow(HostBitmap *bitmap, HostBitmap *converted, uint8_t *rowBuffer, int32_t row,
                                   int32_t rowCount, uint32_t flags, FltHostValue data1, FltHostValue data2,
                                   uint8_t *palette);
    static int32_t FLT_CALL end(HostBitmap *bitmap, HostBitmap **converted, uint32_t *flags, uint8_t **rowBuffer,
                                uint8_t **palette);

    // The main bitmap leads a record that leads back to its fake: EndConversion
    // gets no callback data.
    struct MainRecord {
        HostBitmap bitmap;
        FakeConversion *owner;
    };
    static FakeConversion *owner(HostBitmap *bitmap);

    const FakeImage &image_;
    FakeBehaviour behaviour_;
    MainRecord main_{};
    HostBitmap converted_{};
    uint32_t bytesPerLine_ = 0;
    std::unique_ptr<uint8_t[]> rowBuffer_;  // exactly bytesPerLine_ bytes, so overreads show
    std::array<uint8_t, 8 + 4 * 256> palette_{};
    uint32_t *flagsAddress_ = nullptr;      // what BeginConversion was given
};

inline constexpr FltHostValue FAKE_DATA2 = 0x5EED;

}  // namespace savetest
