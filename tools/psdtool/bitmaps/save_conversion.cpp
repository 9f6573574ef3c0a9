/*
 * Converts a main bitmap row by row for a save filter, through three static callbacks that find
 * their object in the request's callback data. begin() sets up the description, the buffers and
 * the palette, and picks a mode, reading the pixels first when the target is 8 bits. convertRow()
 * then follows that mode for each row, relying on the tables begin() left: indexLevel_,
 * paletteColours_ or quantised_. The filter works directly on buffers owned by the SaveConversion,
 * so the object has to live until the save is over.
 */
#include "bitmaps/save_conversion.h"

#include <algorithm>
#include <cstring>

#include "bitmaps/layer_image.h"
#include "host/host_kernel.h"
#include "save/save_plan.h"

namespace psdtool {

namespace {

constexpr size_t kPaletteHeaderBytes = PALETTE_BLOCK_FIRST_ENTRY;

// Gives 0xRRGGBB, so numeric order is by red, then green, then blue; paletteColours_ is sorted and
// searched by this value.
uint32_t packed(Colour c) { return static_cast<uint32_t>(c.red) << 16 | c.green << 8 | c.blue; }
bool isGrey(Colour c) { return c.red == c.green && c.green == c.blue; }
// The limit is level 128 in thousandths; a luminance of exactly 128000 counts as light.
bool isDark(Colour c) { return luminance(c) < 128 * 1000; }

SaveConversion *fromData(FltHostValue data) { return reinterpret_cast<SaveConversion *>(data); }

}  // namespace

// begin() may never run, and the destructor would then hand hostBitmapFree indeterminate fields.
SaveConversion::SaveConversion() { std::memset(&converted_, 0, sizeof converted_); }

SaveConversion::~SaveConversion() { hostBitmapFree(&converted_); }

// The request keeps a bare pointer to this object, which fromData() casts back in the callbacks,
// so the object must outlive every use of the request.
void SaveConversion::attach(SaveRequest &request) {
    request.BeginConversion = beginConversion;
    request.GetConvertedRow = getConvertedRow;
    request.EndConversion = endConversion;
    request.CallbackData1 = reinterpret_cast<FltHostValue>(this);
    request.CallbackData2 = 0;
}

// Palette entries are four bytes with blue first, hence the reversed order: bytes 10, 20, 30 are
// red 30, green 20, blue 10.
Colour SaveConversion::indexColour(const HostBitmap &main, uint8_t index) const {
    if (main.colorCount == 0) return {index, index, index};
    const uint8_t *entry = main.palette + 4 * index;
    return {entry[2], entry[1], entry[0]};
}

// Pixels of 24 bits are stored red first, unlike palette entries.
Colour SaveConversion::sourceColour(const HostBitmap &main, const uint8_t *row, int32_t x) const {
    if (main.bitsPerPixel == 24) return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    return indexColour(main, row[x]);
}

// Succeeds only when the whole stored line was read. Each call overwrites source_, which begin()
// must have sized to the bitmap's line.
bool SaveConversion::readSourceRow(const HostBitmap &main, int32_t row) {
    if (row < 0 || row >= main.height) return false;
    return hostBitmapGetRow(&main, source_.data(), row, 0, main.bytesPerLine) == main.bytesPerLine;
}

// Writes the colours twice, to the block the filter receives and to the converted bitmap itself,
// so that both agree. The fill clears entries past the last colour and leaves each fourth byte 0.
// Callers pass 1 to 256 colours.
void SaveConversion::setPalette(const std::vector<Colour> &colours) {
    std::fill(paletteBlock_.begin(), paletteBlock_.end(), 0);
    std::vector<uint8_t> entries;
    for (size_t i = 0; i < colours.size() && i < HOST_PALETTE_ENTRIES; ++i) {
        uint8_t *entry = paletteBlock_.data() + kPaletteHeaderBytes + 4 * i;
        entry[0] = colours[i].blue;
        entry[1] = colours[i].green;
        entry[2] = colours[i].red;
        entries.insert(entries.end(), entry, entry + 4);
    }
    converted_.colorCount = static_cast<int32_t>(colours.size());
    hostBitmapPutColors(&converted_, entries.data(), converted_.colorCount);
}

void SaveConversion::choose8From8(const HostBitmap &main) {
    // The image is grey when every index it uses shows a grey colour.
    std::array<bool, 256> used{};
    // Only indices that occur in pixels count, so a coloured palette entry no pixel uses does not
    // stop the image from being grey.
    for (int32_t y = 0; y < main.height && readSourceRow(main, y); ++y)
        for (int32_t x = 0; x < main.width; ++x) used[source_[x]] = true;
    bool allGrey = true;
    for (int i = 0; i < 256; ++i)
        if (used[i] && !isGrey(indexColour(main, static_cast<uint8_t>(i)))) allGrey = false;
    if (allGrey) {
        mode_ = Mode::GrayFromIndex;
        // Any channel would do for the used indices, as their three are equal: if index 3 shows
        // 200, 200, 200, its pixels become 200.
        for (int i = 0; i < 256; ++i) indexLevel_[i] = indexColour(main, static_cast<uint8_t>(i)).red;
        return;
    }
    // Pixel bytes are passed on unchanged in this mode, so the palette must keep its order, unused
    // entries included.
    mode_ = Mode::OwnIndex;
    std::vector<Colour> colours;
    for (int32_t i = 0; i < std::clamp(main.colorCount, 1, HOST_PALETTE_ENTRIES); ++i)
        colours.push_back(indexColour(main, static_cast<uint8_t>(i)));
    setPalette(colours);
}

bool SaveConversion::choose8From24(const HostBitmap &main) {
    bool allGrey = true;
    // One bit per possible colour (2 MiB) finds the first 257 distinct ones quickly.
    std::vector<uint64_t> seen((1u << 24) / 64, 0);
    std::vector<uint32_t> distinct;
    // The 257th distinct colour settles the choice. A grey image has at most 256, so it is scanned
    // to its end.
    auto settled = [&] { return !allGrey && distinct.size() > HOST_PALETTE_ENTRIES; };
    for (int32_t y = 0; y < main.height && !settled() && readSourceRow(main, y); ++y)
        for (int32_t x = 0; x < main.width; ++x) {
            const Colour c = sourceColour(main, source_.data(), x);
            allGrey = allGrey && isGrey(c);
            const uint32_t colour = packed(c);
            // Colour 65, for instance, is bit 1 of word 1. The list stops growing at 257, which is
            // enough to tell that the palette would overflow.
            if (distinct.size() <= HOST_PALETTE_ENTRIES && (seen[colour / 64] >> (colour % 64) & 1) == 0) {
                seen[colour / 64] |= uint64_t{1} << (colour % 64);
                distinct.push_back(colour);
            }
        }
    if (allGrey) {
        mode_ = Mode::GrayFromRgb;
        return true;
    }
    std::vector<Colour> colours;
    // convertRow() finds colours by binary search and uses the position as the index, so the
    // palette must be in this same order: with black and pure red, black is 0 and red 1.
    std::sort(distinct.begin(), distinct.end());
    if (distinct.size() <= HOST_PALETTE_ENTRIES) {
        mode_ = Mode::MapColours;
        for (uint32_t colour : distinct)
            colours.push_back({static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                               static_cast<uint8_t>(colour)});
        paletteColours_ = std::move(distinct);
    } else {
        // The host's conversion, so that a save at 8 bits and hostBitmapConvertDepth pick the same palette.
        mode_ = Mode::Quantise;
        quantised_.reset();
        if (!convertDepth(*quantised_.get(), const_cast<HostBitmap &>(main), 8))
            return false;
        for (int32_t i = 0; i < std::clamp(quantised_->colorCount, 1, HOST_PALETTE_ENTRIES); ++i) {
            const uint8_t *entry = quantised_->palette + 4 * i;
            colours.push_back({entry[2], entry[1], entry[0]});
        }
    }
    setPalette(colours);
    return true;
}

// Returns 1 on success and a value below 1 on failure, which beginConversion() passes on. The
// buffers are sized before a mode is chosen, because the choice reads rows into source_ and
// setPalette() writes into paletteBlock_.
int32_t SaveConversion::begin(const HostBitmap &main, int32_t bitsPerPixel) {
    if (main.bitsPerPixel != 8 && main.bitsPerPixel != 24) return FLT_UNSUPPORTED_BITS_PER_PIXEL;
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) return FLT_UNSUPPORTED_BITS_PER_PIXEL;
    std::memset(&converted_, 0, sizeof converted_);
    const int32_t init = hostBitmapInit(&converted_, main.width, main.height, bitsPerPixel);
    // beginConversion() takes 1 or more as success, so a positive failure status is replaced by an
    // error code.
    if (init != HOST_OK) return init < 1 ? init : FLT_INVALID_PARAMETER;
    converted_.xResolution = main.xResolution;
    converted_.yResolution = main.yResolution;
    // The minimum of 4 bytes keeps the buffer from being empty, so its data pointer is a real
    // address to hand out and compare.
    rowBuffer_.assign(static_cast<size_t>(std::max(converted_.bytesPerLine, 4)), 0);
    paletteBlock_.assign(kPaletteHeaderBytes + 4 * HOST_PALETTE_ENTRIES, 0);
    source_.assign(static_cast<size_t>(std::max(main.bytesPerLine, 4)), 0);

    if (bitsPerPixel == 24) {
        mode_ = main.bitsPerPixel == 24 ? Mode::Copy24 : Mode::Expand24;
    } else if (bitsPerPixel == 1) {
        mode_ = Mode::Bits;
        setPalette({{255, 255, 255}, {0, 0, 0}});
        // For a 24-bit source the table stays 0 and convertRow() judges each pixel by its own
        // colour.
        for (int i = 0; i < 256; ++i)
            indexLevel_[i] = main.bitsPerPixel == 8 && isDark(indexColour(main, static_cast<uint8_t>(i))) ? 1 : 0;
    } else if (main.bitsPerPixel == 8) {
        choose8From8(main);
    } else if (!choose8From24(main)) {
        return FLT_NO_MEMORY;
    }
    // The grey modes skip setPalette(), so the block is filled here: entry i gets i as blue, green
    // and red, and a pixel's level is its own index.
    if (mode_ == Mode::GrayFromIndex || mode_ == Mode::GrayFromRgb) {
        converted_.colorCount = HOST_PALETTE_ENTRIES;
        hostBitmapGrayPalette(&converted_);
        for (int i = 0; i < HOST_PALETTE_ENTRIES; ++i)
            std::memset(paletteBlock_.data() + kPaletteHeaderBytes + 4 * i, i, 3);
    }
    return 1;
}

// Fills rowBuffer_ with one converted row; false means the row is out of range, could not be read
// in full or has no valid conversion.
bool SaveConversion::convertRow(const HostBitmap &main, int32_t row) {
    uint8_t *out = rowBuffer_.data();
    const int32_t width = main.width;
    if (mode_ == Mode::Copy24 || mode_ == Mode::OwnIndex) {  // the stored row is the converted row
        const int32_t bytes = mode_ == Mode::Copy24 ? 3 * width : width;
        return row >= 0 && row < main.height && hostBitmapGetRow(&main, out, row, 0, bytes) == bytes;
    }
    // Rows come from the copy made in begin(); the main bitmap supplies just the size here.
    if (mode_ == Mode::Quantise)
        return row >= 0 && row < main.height && hostBitmapGetRow(quantised_.get(), out, row, 0, width) == width;
    if (!readSourceRow(main, row)) return false;
    const uint8_t *in = source_.data();
    switch (mode_) {
    case Mode::Expand24:
        for (int32_t x = 0; x < width; ++x) {
            const Colour c = sourceColour(main, in, x);
            out[3 * x] = c.red;
            out[3 * x + 1] = c.green;
            out[3 * x + 2] = c.blue;
        }
        break;
    case Mode::GrayFromIndex:
        for (int32_t x = 0; x < width; ++x) out[x] = indexLevel_[in[x]];
        break;
    case Mode::GrayFromRgb:
        // The scan found all pixels grey, so the first channel is the level.
        for (int32_t x = 0; x < width; ++x) out[x] = in[3 * x];
        break;
    case Mode::MapColours:
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t colour = packed(sourceColour(main, in, x));
            // lower_bound gives the first colour not less than the one sought, so equality has to
            // be checked separately.
            const auto found = std::lower_bound(paletteColours_.begin(), paletteColours_.end(), colour);
            // A colour not in the palette: the bitmap changed since the conversion began.
            if (found == paletteColours_.end() || *found != colour) return false;
            out[x] = static_cast<uint8_t>(found - paletteColours_.begin());
        }
        break;

    case Mode::Bits:
        // Bits are only ever switched on below, so black pixels of the previous row would
        // otherwise remain.
        std::fill(rowBuffer_.begin(), rowBuffer_.end(), 0);
        for (int32_t x = 0; x < width; ++x) {
            const bool black = main.bitsPerPixel == 8 ? indexLevel_[in[x]] != 0 : isDark(sourceColour(main, in, x));
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
            if (black) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        break;
    // The first three modes have returned above; None means that begin() has not chosen a mode.
    case Mode::Copy24:
    case Mode::OwnIndex:
    case Mode::Quantise:
    case Mode::None: return false;
    }
    return true;
}

// Hands out the bitmap, row buffer and palette only once begin() has succeeded; on failure the
// caller's pointers are left as they were. All three stay owned by the SaveConversion.
int32_t FLT_CALL SaveConversion::beginConversion(HostBitmap *bitmap, HostBitmap **converted, int32_t bitsPerPixel,
                                                 uint32_t *, uint8_t **rowBuffer, int32_t, FltHostValue callbackData1,
                                                 FltHostValue, uint8_t **palette) {
    SaveConversion *self = fromData(callbackData1);
    if (self == nullptr || bitmap == nullptr || converted == nullptr || rowBuffer == nullptr || palette == nullptr)
        return FLT_INVALID_PARAMETER;
    try {
        const int32_t status = self->begin(*bitmap, bitsPerPixel);
        if (status < 1) return status;
    } catch (...) {  // the filter is C: nothing may unwind into it
        return FLT_NO_MEMORY;
    }
    *converted = &self->converted_;
    *rowBuffer = self->rowBuffer_.data();
    *palette = self->paletteBlock_.data();
    return 1;
}

// Converts one row per call and ignores the row count. The buffer must be the one
// beginConversion() gave out, since convertRow() writes there whatever pointer is passed. Failures
// and exceptions both come back as 0.
int32_t FLT_CALL SaveConversion::getConvertedRow(HostBitmap *bitmap, HostBitmap *, uint8_t *rowBuffer, int32_t row,
                                                 int32_t, uint32_t, FltHostValue callbackData1, FltHostValue,
                                                 uint8_t *) {
    SaveConversion *self = fromData(callbackData1);
    if (self == nullptr || bitmap == nullptr || rowBuffer != self->rowBuffer_.data()) return 0;
    try {
        return self->convertRow(*bitmap, row) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Receives no callback data, so it cannot reach the object; the destructor does the freeing.
int32_t FLT_CALL SaveConversion::endConversion(HostBitmap *, HostBitmap **converted, uint32_t *, uint8_t **rowBuffer,
                                               uint8_t **palette) {
    // Everything handed out lives in the SaveConversion; the pointers only go dark.
    if (converted != nullptr) *converted = nullptr;
    if (rowBuffer != nullptr) *rowBuffer = nullptr;
    if (palette != nullptr) *palette = nullptr;
    return 1;
}

}  // namespace psdtool
