// PngRowWriter: the chunks written here, the IDAT stream packed in bands (see
// png_band.h) on as many threads as the settings allow.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "formats/png_band_pipeline.h"
#include "formats/png_chunks.h"
#include "formats/png_io.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

// Raw rows a band holds at most (or one row, when a row is longer): large
// enough that the flush between bands costs nothing measurable, small enough
// that the bands in flight stay within a few MiB a thread.
constexpr size_t kBandBytes = 256 * 1024;

struct PngKind {
    uint8_t colourType;
    uint8_t bitDepth;
    size_t pixelBytes;  // for the filters
};

PngKind pngKindOf(RowKind kind) {
    switch (kind) {
    case RowKind::Bilevel: return {0, 1, 1};
    case RowKind::Gray8: return {0, 8, 1};
    case RowKind::Gray16: return {0, 16, 2};
    case RowKind::GrayAlpha: return {4, 8, 2};
    case RowKind::Palette: return {3, 8, 1};
    case RowKind::Rgb: return {2, 8, 3};
    case RowKind::Rgba: return {6, 8, 4};
    }
    return {2, 8, 3};
}

// Packed bits and palette indices are no samples to take differences of.
PngFilterChoice filterFor(RowKind kind, PngLevel level) {
    if (kind == RowKind::Bilevel || kind == RowKind::Palette) return PngFilterChoice::None;
    return level == PngLevel::Fast ? PngFilterChoice::Sub : PngFilterChoice::Adaptive;
}

uint32_t dotsPerMetre(int32_t dpi) { return static_cast<uint32_t>(std::lround(dpi / 0.0254)); }

unsigned threadsFor(const PngSettings &settings, int32_t bands) {
    unsigned threads = settings.threads != 0 ? settings.threads : std::thread::hardware_concurrency();
    return std::clamp<unsigned>(threads, 1, static_cast<unsigned>(bands));
}

}  // namespace

struct PngRowWriter::State {
    FileStream &out;
    PngSettings settings;
    RowFormat format;
    PngBandLayout layout;
    int32_t bandRows = 1;
    int32_t rowsTaken = 0;
    uint8_t lastByteMask = 0xff;
    uLong adler = 1;
    std::unique_ptr<PngBandPipeline> pipeline;
    std::unique_ptr<PngBand> band;  // being filled
    std::vector<uint8_t> chunk;

    State(FileStream &stream, PngSettings chosen) : out(stream), settings(chosen) {}

    void writeChunk() { out.write(chunk.data(), chunk.size()); }
    void writeHeader();
    void startBand(const PngBand *previous);
    void submitBand();
    void emit(const PngBand &packed);
};

void PngRowWriter::State::writeHeader() {
    const PngKind kind = pngKindOf(format.kind);
    out.write(kPngSignature, sizeof kPngSignature);
    startChunk(chunk, "IHDR");
    appendBigEndian32(chunk, static_cast<uint32_t>(format.width));
    appendBigEndian32(chunk, static_cast<uint32_t>(format.height));
    // Depth, colour type, then deflate, adaptive filtering and no interlace.
    chunk.insert(chunk.end(), {kind.bitDepth, kind.colourType, 0, 0, 0});
    sealChunk(chunk);
    writeChunk();
    if (format.kind == RowKind::Palette) {
        startChunk(chunk, "PLTE");
        for (const Colour &c : format.palette) chunk.insert(chunk.end(), {c.red, c.green, c.blue});
        sealChunk(chunk);
        writeChunk();
        // Entries past the last translucent one are opaque, so they are left out.
        size_t alphas = std::min(format.paletteAlpha.size(), format.palette.size());
        while (alphas > 0 && format.paletteAlpha[alphas - 1] == 255) --alphas;
        if (alphas > 0) {
            startChunk(chunk, "tRNS");
            chunk.insert(chunk.end(), format.paletteAlpha.begin(), format.paletteAlpha.begin() + alphas);
            sealChunk(chunk);
            writeChunk();
        }
    }
    if (format.xDpi > 0 && format.yDpi > 0) {
        startChunk(chunk, "pHYs");
        appendBigEndian32(chunk, dotsPerMetre(format.xDpi));
        appendBigEndian32(chunk, dotsPerMetre(format.yDpi));
        chunk.push_back(1);  // the unit is the metre
        sealChunk(chunk);
        writeChunk();
    }
}

// A new band after `previous` (null for the first), with the raw rows above it.
void PngRowWriter::State::startBand(const PngBand *previous) {
    band = pipeline->emptyBand();
    band->firstRow = rowsTaken;
    band->rowCount = 0;
    band->rows.resize(static_cast<size_t>(std::min(bandRows, format.height - rowsTaken)) * layout.rowBytes);
    band->last = rowsTaken + bandRows >= format.height;
    const int32_t wanted = std::min(layout.contextRowsNeeded(), rowsTaken);
    band->contextRows = wanted;
    band->context.resize(static_cast<size_t>(wanted) * layout.rowBytes);
    if (previous == nullptr || wanted == 0) return;
    // The rows just above: the previous band's last ones, then (when it is
    // shorter than the context) the ones above it, kept in its own context.
    const int32_t fromRows = std::min(wanted, previous->rowCount);
    const int32_t fromContext = wanted - fromRows;
    const size_t rowBytes = layout.rowBytes;
    if (fromContext > 0)
        std::memcpy(band->context.data(),
                    previous->context.data() + static_cast<size_t>(previous->contextRows - fromContext) * rowBytes,
                    static_cast<size_t>(fromContext) * rowBytes);
    std::memcpy(band->context.data() + static_cast<size_t>(fromContext) * rowBytes,
                previous->rows.data() + static_cast<size_t>(previous->rowCount - fromRows) * rowBytes,
                static_cast<size_t>(fromRows) * rowBytes);
}

void PngRowWriter::State::submitBand() {
    // The next band takes its context from this one before it is handed over.
    std::unique_ptr<PngBand> full = std::move(band);
    if (!full->last) startBand(full.get());
    pipeline->submit(std::move(full), [this](const PngBand &packed) { emit(packed); });
}

void PngRowWriter::State::emit(const PngBand &packed) {
    adler = adler32_combine(adler, packed.adler, static_cast<z_off_t>(packed.filteredBytes));
    out.write(packed.chunk.data(), packed.chunk.size());
}

PngRowWriter::PngRowWriter(FileStream &out, PngSettings settings) : state_(std::make_unique<State>(out, settings)) {}

PngRowWriter::~PngRowWriter() = default;

void PngRowWriter::begin(const RowFormat &format) {
    State &s = *state_;
    s.format = format;
    if (format.width <= 0 || format.height <= 0)
        throw fileError(s.out.displayName(), "a PNG cannot hold an empty image");
    if (format.kind == RowKind::Palette && (format.palette.empty() || format.palette.size() > 256))
        throw fileError(s.out.displayName(), "palette of unusable size");
    const PngKind kind = pngKindOf(format.kind);
    s.layout.rowBytes = format.rowBytes();
    s.layout.pixelBytes = kind.pixelBytes;
    s.layout.filter = filterFor(format.kind, s.settings.level);
    s.layout.level = s.settings.level;
    if (format.kind == RowKind::Bilevel && format.width % 8 != 0)
        s.lastByteMask = static_cast<uint8_t>(0xff00 >> (format.width % 8));
    s.bandRows = static_cast<int32_t>(std::clamp<size_t>(kBandBytes / s.layout.rowBytes, 1, INT32_MAX));
    const int32_t bands = (format.height - 1) / s.bandRows + 1;
    s.pipeline = std::make_unique<PngBandPipeline>(s.layout, threadsFor(s.settings, bands));
    s.writeHeader();
    s.startBand(nullptr);
}

void PngRowWriter::writeRow(const uint8_t *row) {
    State &s = *state_;
    if (s.rowsTaken >= s.format.height)
        throw fileError(s.out.displayName(), "PNG encoder: more rows than the image has");
    PngBand &band = *s.band;
    uint8_t *const stored = band.rows.data() + static_cast<size_t>(band.rowCount) * s.layout.rowBytes;
    std::memcpy(stored, row, s.layout.rowBytes);
    // The bits past the last pixel, which the format leaves open, are zero.
    stored[s.layout.rowBytes - 1] &= s.lastByteMask;
    ++band.rowCount;
    ++s.rowsTaken;
    if (static_cast<size_t>(band.rowCount) * s.layout.rowBytes == band.rows.size()) s.submitBand();
}

void PngRowWriter::finish() {
    State &s = *state_;
    if (s.rowsTaken != s.format.height)
        throw fileError(s.out.displayName(), "PNG encoder: " + std::to_string(s.rowsTaken) + " of " +
                                                 std::to_string(s.format.height) + " rows given");
    s.pipeline->drain([&s](const PngBand &packed) { s.emit(packed); });
    s.pipeline.reset();
    // The zlib stream's Adler-32 closes it, in a chunk of its own.
    startChunk(s.chunk, "IDAT");
    appendBigEndian32(s.chunk, static_cast<uint32_t>(s.adler));
    sealChunk(s.chunk);
    s.writeChunk();
    startChunk(s.chunk, "IEND");
    sealChunk(s.chunk);
    s.writeChunk();
}

}  // namespace psdtool
