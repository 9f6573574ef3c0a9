// One band of a PNG image's rows and the IDAT chunk it becomes. Bands are
// packed independently, each a piece of the one zlib stream: a band ends on a
// byte boundary without the final-block flag (the last band has it), and it
// starts with the 32 KiB of filtered rows before it as its dictionary, so its
// matches may reach back as in a stream packed in one go. The bytes therefore
// depend on the band layout only, never on which thread packs which band.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "formats/png_filters.h"
#include "formats/png_settings.h"

namespace psdtool {

struct PngBand {
    int32_t firstRow = 0;     // the image row of rows' first row
    int32_t rowCount = 0;
    std::vector<uint8_t> rows;  // rowCount raw rows
    // Raw rows just above the band, oldest first. They rebuild the filtered
    // bytes before the band (the dictionary) and the row above its first row.
    int32_t contextRows = 0;
    std::vector<uint8_t> context;
    bool last = false;

    std::vector<uint8_t> chunk;  // the IDAT chunk, complete
    uint32_t adler = 1;          // Adler-32 of the band's filtered bytes
    size_t filteredBytes = 0;
    std::exception_ptr failure;  // set instead of chunk when packing failed
};

// The layout every band of an image shares.
struct PngBandLayout {
    size_t rowBytes = 0;
    size_t pixelBytes = 1;  // for the filters; 1 below 8 bits a pixel
    PngFilterChoice filter = PngFilterChoice::Adaptive;
    PngLevel level = PngLevel::Default;

    // Raw context rows a band needs: enough for the dictionary, plus one above them.
    int32_t contextRowsNeeded() const;
};

// The zlib stream's header, which the first band's chunk starts with.
void appendZlibHeader(std::vector<uint8_t> &bytes, PngLevel level);

// Packs bands; one per thread, as it keeps zlib's state between them.
class PngBandPacker {
public:
    explicit PngBandPacker(const PngBandLayout &layout);
    ~PngBandPacker();
    PngBandPacker(const PngBandPacker &) = delete;
    PngBandPacker &operator=(const PngBandPacker &) = delete;

    // Fills band.chunk, adler and filteredBytes. Throws on failure.
    void pack(PngBand &band);

private:
    struct Deflater;
    size_t filterRows(const uint8_t *rows, int32_t count, const uint8_t *above, uint8_t *out);
    void deflateInto(Deflater &deflater, const uint8_t *dictionary, size_t dictionaryBytes, const PngBand &band,
                     std::vector<uint8_t> &out);
    bool matchesPay(const uint8_t *filtered, size_t bytes, size_t runsPacked);

    PngBandLayout layout_;
    std::vector<uint8_t> filtered_;  // the context's filtered bytes, then the band's
    std::vector<uint8_t> scratch_;   // candidate rows for the adaptive filter
    std::vector<uint8_t> zeros_;     // the row above the first
    std::vector<uint8_t> other_;     // the second packing at the small level
    // Runs, then the packings tried beside them (matches at the default level,
    // the best matches at the small one); the smallest result is kept.
    std::vector<std::unique_ptr<Deflater>> deflaters_;  // z_stream cannot move
    std::unique_ptr<Deflater> probe_;                   // default level: does a band need matches?
};

}  // namespace psdtool
