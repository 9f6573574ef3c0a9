#include "formats/png_band.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "formats/png_chunks.h"

namespace psdtool {

namespace {

constexpr size_t kWindow = 32768;  // deflate's reach back, and so the dictionary's size

// zlib's run-only strategy looks one byte back: on filtered photographs it
// packs about as tight as its matching levels (their matches rarely pay for
// themselves in noise) at a fraction of their time, and flat areas are runs.
// Repeated patterns (tiles, text, drawings) need matches: at the default
// level a sample of the band packed with zlib's quickest matching tells when
// the band is worth packing with matches too.
struct Packing {
    int level;
    int strategy;
};
constexpr Packing kRuns{1, Z_RLE};
constexpr Packing kMatches{6, Z_DEFAULT_STRATEGY};
constexpr Packing kBestMatches{9, Z_DEFAULT_STRATEGY};
constexpr Packing kProbe{1, Z_DEFAULT_STRATEGY};
constexpr size_t kProbeBytes = 8 * 1024;
// Matches are tried when the sample packs to less than this share of the
// runs' size (per byte of input).
constexpr double kMatchesPay = 0.75;

}  // namespace

struct PngBandPacker::Deflater {
    z_stream stream{};
    explicit Deflater(Packing packing) {
        // Raw deflate: the zlib header and Adler-32 are written around the bands.
        if (deflateInit2(&stream, packing.level, Z_DEFLATED, -15, 8, packing.strategy) != Z_OK) throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&stream); }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;
};

int32_t PngBandLayout::contextRowsNeeded() const {
    return static_cast<int32_t>((kWindow + rowBytes) / (rowBytes + 1)) + 1;
}

void appendZlibHeader(std::vector<uint8_t> &bytes, PngLevel level) {
    // Method 8 with a 32 KiB window; the level field only informs a reader.
    const uint8_t method = 0x78;
    const uint8_t levelBits = level == PngLevel::Small ? 3 : 0;
    uint8_t flags = static_cast<uint8_t>(levelBits << 6);
    flags = static_cast<uint8_t>(flags + 31 - (method * 256 + flags) % 31);
    bytes.push_back(method);
    bytes.push_back(flags);
}

PngBandPacker::PngBandPacker(const PngBandLayout &layout) : layout_(layout) {
    zeros_.assign(layout_.rowBytes, 0);
    if (layout_.filter == PngFilterChoice::Adaptive) scratch_.resize(4 * (layout_.rowBytes + 1));
    deflaters_.push_back(std::make_unique<Deflater>(kRuns));
    if (layout_.level == PngLevel::Small) deflaters_.push_back(std::make_unique<Deflater>(kBestMatches));
    if (layout_.level == PngLevel::Default) {
        deflaters_.push_back(std::make_unique<Deflater>(kMatches));
        probe_ = std::make_unique<Deflater>(kProbe);
    }
}

PngBandPacker::~PngBandPacker() = default;

size_t PngBandPacker::filterRows(const uint8_t *rows, int32_t count, const uint8_t *above, uint8_t *out) {
    const size_t rowBytes = layout_.rowBytes;
    for (int32_t y = 0; y < count; ++y) {
        const uint8_t *row = rows + static_cast<size_t>(y) * rowBytes;
        uint8_t *filtered = out + static_cast<size_t>(y) * (rowBytes + 1);
        filterRow(layout_.filter, layout_.pixelBytes, row, above, rowBytes, filtered, scratch_.data());
        above = row;
    }
    return static_cast<size_t>(count) * (rowBytes + 1);
}

void PngBandPacker::pack(PngBand &band) {
    const size_t rowBytes = layout_.rowBytes;
    // The context starting at the image's first row is filtered whole, against
    // zeros; otherwise its first row only serves as the row above.
    const bool fromTop = band.firstRow - band.contextRows == 0;
    const int32_t contextFiltered = fromTop ? band.contextRows : std::max(band.contextRows - 1, 0);
    const size_t contextBytes = static_cast<size_t>(contextFiltered) * (rowBytes + 1);
    const size_t bandBytes = static_cast<size_t>(band.rowCount) * (rowBytes + 1);
    filtered_.resize(contextBytes + bandBytes);

    const uint8_t *above = zeros_.data();
    if (band.contextRows > 0) {
        const uint8_t *lastContextRow = band.context.data() + static_cast<size_t>(band.contextRows - 1) * rowBytes;
        const uint8_t *contextStart = band.context.data();
        if (!fromTop) {
            above = contextStart;
            contextStart += rowBytes;
        }
        filterRows(contextStart, contextFiltered, above, filtered_.data());
        above = lastContextRow;
    }
    filterRows(band.rows.data(), band.rowCount, above, filtered_.data() + contextBytes);

    const uint8_t *dictionary = filtered_.data() + contextBytes - std::min(contextBytes, kWindow);
    const size_t dictionaryBytes = std::min(contextBytes, kWindow);
    deflateInto(*deflaters_[0], dictionary, dictionaryBytes, band, band.chunk);
    const bool tryMatches = !probe_ || matchesPay(filtered_.data() + contextBytes, bandBytes, band.chunk.size());
    for (size_t i = 1; i < deflaters_.size() && tryMatches; ++i) {
        deflateInto(*deflaters_[i], dictionary, dictionaryBytes, band, other_);
        if (other_.size() < band.chunk.size()) band.chunk.swap(other_);
    }
    sealChunk(band.chunk);
    band.filteredBytes = bandBytes;
    band.adler = static_cast<uint32_t>(libdeflate_adler32(1, filtered_.data() + contextBytes, bandBytes));
}

// Whether the band's first bytes pack much tighter with matches than the
// whole band did with runs alone.
bool PngBandPacker::matchesPay(const uint8_t *filtered, size_t bytes, size_t runsPacked) {
    const size_t sample = std::min(bytes, kProbeBytes);
    z_stream &z = probe_->stream;
    if (deflateReset(&z) != Z_OK) throw std::runtime_error("zlib: cannot reset the stream");
    other_.resize(deflateBound(&z, static_cast<uLong>(sample)) + 16);
    z.next_in = const_cast<Bytef *>(filtered);
    z.avail_in = static_cast<uInt>(sample);
    z.next_out = other_.data();
    z.avail_out = static_cast<uInt>(other_.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib: deflate failed");
    const double probed = static_cast<double>(z.total_out) / static_cast<double>(sample);
    return probed < kMatchesPay * static_cast<double>(runsPacked) / static_cast<double>(bytes);
}

// `out` becomes an IDAT chunk without its CRC: the band's deflate blocks, after
// the zlib header for the first band.
void PngBandPacker::deflateInto(Deflater &deflater, const uint8_t *dictionary, size_t dictionaryBytes,
                                const PngBand &band, std::vector<uint8_t> &out) {
    z_stream &z = deflater.stream;
    if (deflateReset(&z) != Z_OK) throw std::runtime_error("zlib: cannot reset the stream");
    if (dictionaryBytes > 0 &&
        deflateSetDictionary(&z, dictionary, static_cast<uInt>(dictionaryBytes)) != Z_OK)
        throw std::runtime_error("zlib: cannot set the dictionary");
    const uint8_t *input = dictionary + dictionaryBytes;
    const size_t inputBytes = static_cast<size_t>(band.rowCount) * (layout_.rowBytes + 1);
    startChunk(out, "IDAT");
    if (band.firstRow == 0) appendZlibHeader(out, layout_.level);
    // A band that is not the last ends in an empty stored block: byte-aligned,
    // not final, and the next band's blocks follow as if packed in one go.
    const int flush = band.last ? Z_FINISH : Z_SYNC_FLUSH;
    z.next_in = const_cast<Bytef *>(input);
    z.avail_in = static_cast<uInt>(inputBytes);
    size_t written = out.size();
    out.resize(written + deflateBound(&z, static_cast<uLong>(inputBytes)) + 16);
    for (;;) {
        z.next_out = out.data() + written;
        z.avail_out = static_cast<uInt>(out.size() - written);
        const int result = deflate(&z, flush);
        written = out.size() - z.avail_out;
        if (result == Z_STREAM_END || (flush == Z_SYNC_FLUSH && z.avail_in == 0 && z.avail_out > 0)) break;
        if (result != Z_OK && result != Z_BUF_ERROR) throw std::runtime_error("zlib: deflate failed");
        out.resize(out.size() + out.size() / 2 + 64);
    }
    out.resize(written);
}

}  // namespace psdtool
