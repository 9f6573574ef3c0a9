/*
 * Decodes plain 8-bit, non-interlaced PNGs with whole-buffer steps instead of a streaming decoder.
 * scanHeader and takes judge the file from a lookahead that consumes nothing, so a nullopt leaves
 * the input usable by another decoder. Once a file is taken, ChunkReader gathers all compressed
 * data, inflateAll expands it in one call, and each row is unfiltered in place and copied to the
 * target. From then on trouble throws, because the input has been read and cannot be handed on.
 */
#include "formats/png_direct_reader.h"

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "formats/host_limits.h"
#include "formats/png_unfilter.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

// The chunks before the image data are looked at before anything is read, so
// that a file this reader does not take is left whole to libpng.
constexpr size_t kHeaderLookahead = 256 * 1024;

// Widened before shifting: a byte of 0x80 or more moved up by 24 would not fit a signed int.
uint32_t bigEndian32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

bool isType(const uint8_t *type, const char (&name)[5]) { return std::memcmp(type, name, 4) == 0; }

// An upper-case first letter marks a chunk a reader must understand.
bool isCritical(const uint8_t *type) { return (type[0] & 0x20) == 0; }

// What scanHeader learns before the image data. paletteAlpha may be shorter than palette, as a
// tRNS chunk may leave out trailing opaque entries. imageDataAt counts from the start of the file
// and points at the IDAT chunk's length field.
struct Header {
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, colourType = 0, interlace = 0;
    std::vector<Colour> palette;
    std::vector<uint8_t> paletteAlpha;
    bool transparency = false;
    uint32_t xPerMetre = 0, yPerMetre = 0;  // pHYs in metres, 0 without
    size_t imageDataAt = 0;                 // the first IDAT chunk
};

// Checks only the chunk's size and its two method bytes; sides, depth, colour type and interlacing
// are stored as found and judged later by takes.
bool readIhdr(const uint8_t *data, uint32_t length, Header &h) {
    if (length != 13) return false;
    h.width = bigEndian32(data);
    h.height = bigEndian32(data + 4);
    h.depth = data[8];
    h.colourType = data[9];
    h.interlace = data[12];
    return data[10] == 0 && data[11] == 0;  // deflate, adaptive filtering
}

// Grey has one 16-bit sample (2 bytes), RGB three (6 bytes), and a palette up to one byte per
// entry, so PLTE must have come first. Types 4 and 6 already carry alpha and may not have this
// chunk.
bool readTransparency(const uint8_t *data, uint32_t length, Header &h) {
    h.transparency = true;
    switch (h.colourType) {
    case 0: return length == 2;
    case 2: return length == 6;
    case 3:
        if (h.palette.empty() || length > h.palette.size()) return false;
        h.paletteAlpha.assign(data, data + length);
        return true;
    default: return false;
    }
}

// The chunks up to the first IDAT, when they are all well formed and known.
std::optional<Header> scanHeader(std::span<const uint8_t> bytes) {
    Header h;
    bool ihdr = false;
    // Chunks start after the 8 signature bytes. IHDR takes 12 + 13 = 25 bytes, so the next chunk
    // is at 33.
    size_t at = 8;
    for (;;) {
        // A header that runs past the lookahead ends like a malformed one: the file is declined,
        // not failed.
        if (at + 8 > bytes.size()) return std::nullopt;
        const uint32_t length = bigEndian32(&bytes[at]);
        const uint8_t *type = &bytes[at + 4];
        if (length > 0x7fffffffu) return std::nullopt;
        // Only the position of the first IDAT is noted, so its data need not fit in the lookahead;
        // imageData checks it later.
        if (isType(type, "IDAT")) {
            if (!ihdr) return std::nullopt;
            h.imageDataAt = at;
            return h;
        }
        if (at + 12 + static_cast<size_t>(length) > bytes.size()) return std::nullopt;
        const uint8_t *data = type + 4;
        // The CRC covers type and data but not the length, and is stored right after the data.
        if (libdeflate_crc32(0, type, length + 4) != bigEndian32(data + length)) return std::nullopt;
        if (!ihdr) {
            if (!isType(type, "IHDR") || !readIhdr(data, length, h)) return std::nullopt;
            ihdr = true;
        } else if (isType(type, "PLTE")) {
            // At most 256 entries of 3 bytes, hence 768; a second PLTE is refused.
            if (!h.palette.empty() || length == 0 || length % 3 != 0 || length > 768) return std::nullopt;
            for (uint32_t i = 0; i < length; i += 3) h.palette.push_back({data[i], data[i + 1], data[i + 2]});
        } else if (isType(type, "tRNS")) {
            if (h.transparency || !readTransparency(data, length, h)) return std::nullopt;
        } else if (isType(type, "pHYs")) {
            if (length != 9) return std::nullopt;
            // Unit 1 means dots per metre. Any other unit leaves both values 0, and describe then
            // sets no resolution.
            if (data[8] == 1) {
                h.xPerMetre = bigEndian32(data);
                h.yPerMetre = bigEndian32(data + 4);
            }
        } else if (isCritical(type)) {
            // An unknown chunk that is not critical falls through and is stepped over.
            return std::nullopt;
        }
        at += 12 + static_cast<size_t>(length);
    }
}

// Kinds whose rows go to the target as stored, or with their alpha left out.
bool takes(const Header &h, bool keepAlpha) {
    // The upper bound keeps describe's casts to int32_t in range.
    if (h.width == 0 || h.height == 0 || h.width > 0x7fffffffu || h.height > 0x7fffffffu) return false;
    if (h.depth != 8 || h.interlace != 0) return false;
    switch (h.colourType) {
    case 0:
    // A palette has no place in a grey image, so such a file is declined; for RGB it is only a
    // suggestion and is ignored.
    case 4: if (!h.palette.empty()) return false; break;
    case 2:
    case 6: break;
    case 3: if (h.palette.empty()) return false; break;
    default: return false;
    }
    // Transparency kept from tRNS needs an alpha channel made: libpng's work.
    return !(keepAlpha && h.transparency);
}

// An inch is 0.0254 m: 2835 dots per metre give 72.009, rounded to 72. Large values stop at 65535.
int32_t dpiFromDotsPerMetre(uint32_t perMetre) {
    const double dpi = std::round(static_cast<double>(perMetre) * 0.0254);
    return static_cast<int32_t>(std::min(dpi, 65535.0));
}

// What the image is, as the libpng decoder describes the same file.
Image describe(const Header &h, bool keepAlpha) {
    Image image;
    image.width = static_cast<int32_t>(h.width);
    image.height = static_cast<int32_t>(h.height);
    // Bit 4 of the colour type stands for an alpha channel, so this holds for types 4 and 6.
    const bool alpha = (h.colourType & 4) != 0;
    switch (h.colourType) {
    case 3:
        image.nature = ImageNature::Palette;
        image.channels = 1;
        image.palette = h.palette;
        // A palette whose tRNS entries are all 255 loses nothing, so only a smaller value counts
        // as dropped alpha.
        for (uint8_t a : h.paletteAlpha)
            if (a != 255) image.droppedAlpha = true;
        break;
    case 0:
    case 4:
        image.nature = ImageNature::Gray;
        image.channels = alpha && keepAlpha ? 2 : 1;
        break;
    default:
        image.nature = ImageNature::Colour;
        image.channels = alpha && keepAlpha ? 4 : 3;
        break;
    }
    // takes has declined tRNS when alpha is kept, so transparency here means it is being dropped.
    // Palette images were settled in the loop above.
    if (h.colourType != 3) image.droppedAlpha = h.transparency || (alpha && !keepAlpha);
    if (h.xPerMetre != 0 && h.yPerMetre != 0) {
        image.xDpi = dpiFromDotsPerMetre(h.xPerMetre);
        image.yDpi = dpiFromDotsPerMetre(h.yPerMetre);
    }
    // Palette images clear this flag, and decodePngDirectly then makes no rowDone calls for them.
    image.rowsInOrder = image.nature != ImageNature::Palette;
    return image;
}

// Asks for huge pages under a large fresh buffer: its first touch then costs
// a fault per 2 MiB, not per 4 KiB. Only advice; elsewhere nothing.
void adviseHugePages([[maybe_unused]] uint8_t *bytes, [[maybe_unused]] size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The start is rounded up and the end down, so that only whole 2 MiB pages inside the buffer
    // are named. A 4 MiB buffer at address 3 MiB spans 3 to 7, which leaves 4 to 6: one page. A
    // small buffer may leave none, and nothing is asked.
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(bytes) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + size) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#endif
}

// Bytes that are written before they are read: no zeros put in first, which
// for these sizes would be a pass over memory of its own.
class RawBytes {
public:
    // Sets capacity only; size() stays 0 until extend is called.
    explicit RawBytes(size_t capacity = 0) { reserve(capacity); }
    uint8_t *data() { return bytes_.get(); }
    const uint8_t *data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    // Makes `count` more bytes of room at the end and returns them.
    uint8_t *extend(size_t count) {
        // Written as a subtraction because size_ never exceeds capacity_, so it cannot wrap.
        // Growth at least doubles: with 90 of 100 bytes used, asking for 20 more reserves 200.
        // Growing moves the bytes, so pointers from earlier calls are then stale.
        if (count > capacity_ - size_) reserve(std::max(size_ + count, 2 * capacity_));
        uint8_t *tail = bytes_.get() + size_;
        size_ += count;
        return tail;
    }

private:
    void reserve(size_t capacity) {
        if (capacity <= capacity_) return;
        // Plain new leaves the bytes unset, where make_unique would zero them.
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
        adviseHugePages(bigger.get(), capacity);
        if (size_ > 0) std::memcpy(bigger.get(), bytes_.get(), size_);
        bytes_ = std::move(bigger);
        capacity_ = capacity;
    }
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0, capacity_ = 0;
};

// Reads the input for good, unlike scanHeader; a short read or a malformed chunk throws with the
// file's name.
class ChunkReader {
public:
    ChunkReader(ByteReader &in, std::string name) : in_(in), name_(std::move(name)) {}

    [[noreturn]] void fail(const std::string &what) const { throw fileError(name_, "bad PNG: " + what); }

    void readExactly(uint8_t *out, size_t count) {
        if (in_.read(out, count) != count) fail("unexpected end of file");
    }

    void skip(size_t count) {
        uint8_t scratch[4096];
        while (count > 0) {
            const size_t piece = std::min(count, sizeof scratch);
            readExactly(scratch, piece);
            count -= piece;
        }
    }

    // The IDAT chunks' data, one after the other, and the chunks after them up
    // to IEND, every CRC-32 checked. `limit` bounds the compressed bytes.
    RawBytes imageData(uint64_t limit) {
        // When the remaining size is known it bounds the first allocation, itself capped by the
        // limit, so the data normally fits without regrowth. When it is unknown the buffer starts
        // empty and grows by chunk.
        const auto left = in_.remaining();
        RawBytes data(left ? static_cast<size_t>(std::min(*left, limit)) : 0);
        bool after = false;  // past the IDAT chunks
        for (;;) {
            uint8_t head[8];
            readExactly(head, sizeof head);
            const uint32_t length = bigEndian32(head);
            const uint8_t *type = head + 4;
            if (length > 0x7fffffffu) fail("chunk length too large");
            // The CRC is built in steps, type first and then the data, each call continuing from
            // the last value.
            uint32_t crc = libdeflate_crc32(0, type, 4);
            const bool critical = isCritical(type);
            if (isType(type, "IDAT")) {
                if (after) fail("image data chunks apart");
                // Tested before extend, so a chunk that would pass the limit allocates nothing.
                if (data.size() + length > limit) fail("more compressed data than the image needs");
                uint8_t *piece = data.extend(length);
                readExactly(piece, length);
                crc = libdeflate_crc32(crc, piece, length);
            } else {
                // The caller has skipped to the first IDAT, so any other type means the image data
                // is over, and an IDAT after it is refused above.
                after = true;
                if (critical && !isType(type, "IEND")) fail("unexpected critical chunk after the image data");
                crc = skipCounted(crc, length);
            }
            uint8_t stored[4];
            readExactly(stored, sizeof stored);
            if (bigEndian32(stored) != crc) {
                // A bad CRC in an ancillary chunk is let pass, as its contents are not used.
                if (critical) fail(std::string(reinterpret_cast<const char *>(type), 4) + ": CRC error");
            }
            // Returns only after IEND's own CRC was compared; bytes behind it stay unread.
            if (isType(type, "IEND")) return data;
        }
    }

private:
    uint32_t skipCounted(uint32_t crc, size_t count) {
        uint8_t scratch[4096];
        while (count > 0) {
            const size_t piece = std::min(count, sizeof scratch);
            readExactly(scratch, piece);
            crc = libdeflate_crc32(crc, scratch, piece);
            count -= piece;
        }
        return crc;
    }

    ByteReader &in_;
    std::string name_;
};

// Owns the libdeflate handle, so it is freed also when a failure throws out of inflateAll.
struct Decompressor {
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    Decompressor() {
        if (d == nullptr) throw std::bad_alloc();
    }
    ~Decompressor() { libdeflate_free_decompressor(d); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;
};

// Inflates the zlib stream into exactly `out`. Its Adler-32 is not checked:
// the chunks' CRC-32s have already covered every compressed byte.
void inflateAll(const RawBytes &stream, RawBytes &out, const ChunkReader &chunks) {
    if (stream.size() < 2) chunks.fail("not enough image data");
    const uint8_t method = stream.data()[0], flags = stream.data()[1];
    // Low nibble 8 is deflate, high nibble up to 7 a window of at most 32 KiB, and the two bytes
    // together must divide by 31: 0x78 0x01 is 30721 = 31 * 991. Flag 0x20 would call for a preset
    // dictionary, which PNG does not allow.
    if ((method & 0x0f) != 8 || (method >> 4) > 7 || (method * 256 + flags) % 31 != 0 || (flags & 0x20) != 0)
        chunks.fail("the image data has a bad zlib header");
    Decompressor decompressor;
    size_t used = 0, produced = 0;
    // libdeflate gets raw deflate data, so the 2 header bytes are stepped over. Since it is given
    // a place for the produced size, a short result still counts as success, and the last test
    // below is what catches it.
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor.d, stream.data() + 2, stream.size() - 2, out.data(), out.size(), &used, &produced);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) chunks.fail("more image data than the image holds");
    if (result != LIBDEFLATE_SUCCESS) chunks.fail("damaged image data");
    if (produced != out.size()) chunks.fail("not enough image data");
}

}  // namespace

std::optional<Image> decodePngDirectly(ByteReader &in, PixelTarget &target) {
    const std::optional<Header> header = scanHeader(in.lookahead(kHeaderLookahead));
    if (!header || !takes(*header, target.keepsAlpha())) return std::nullopt;
    const Header &h = *header;
    const std::string name = in.displayName();
    checkSaveableSides(h.width, h.height, name);
    // Bit 2 marks colour but is also set in type 3, whose samples are single-byte indices.
    const bool colour = (h.colourType & 2) != 0 && h.colourType != 3;
    checkFitsHostLimits(h.width, h.height, colour ? 24 : 8, name);

    const Image image = describe(h, target.keepsAlpha());
    // Bytes per pixel in the file, alpha included even when it will be dropped; the filters work
    // on this layout.
    const size_t stored = h.colourType == 6 ? 4 : h.colourType == 2 ? 3 : h.colourType == 4 ? 2 : 1;
    const uint64_t rowBytes = static_cast<uint64_t>(h.width) * stored;
    // Each row is preceded by its filter byte: 100 x 50 RGB gives (300 + 1) * 50 = 15050 bytes.
    const uint64_t filtered = (rowBytes + 1) * h.height;
    // Half the range leaves room for the allowance added to the compressed limit below.
    if (filtered > std::numeric_limits<size_t>::max() / 2) throw fileError(name, "out of memory");

    ChunkReader chunks(in, name);
    // The lookahead consumed nothing, so this offset from the start of the file is still the right
    // distance.
    chunks.skip(h.imageDataAt);
    // Deflate's stored blocks add 5 bytes to every 65535: anything far beyond
    // is no image of this size.
    RawBytes rows;
    {
        // For 15050 filtered bytes the limit is 15050 + 14 + 4096 = 19160. The compressed bytes
        // live only in this block and are freed before the target is prepared.
        const RawBytes stream = chunks.imageData(filtered + filtered / 1024 + 4096);
        rows.extend(static_cast<size_t>(filtered));
        inflateAll(stream, rows, chunks);
    }
    // Prepared after inflation, so damaged compressed data fails before the target is touched.
    target.prepare(image);
    // The first row is unfiltered against a row of zeros.
    const std::vector<uint8_t> zeros(static_cast<size_t>(rowBytes), 0);
    const uint8_t *above = zeros.data();
    const size_t kept = static_cast<size_t>(image.channels);
    for (uint32_t y = 0; y < h.height; ++y) {
        uint8_t *row = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes + 1);
        if (!unfilterRow(row, above, static_cast<size_t>(rowBytes), stored)) chunks.fail("bad adaptive filter value");
        const uint8_t *samples = row + 1;
        // Points at the stored samples, not the target's row: the next row's filter needs the
        // dropped alpha bytes too.
        above = samples;
        uint8_t *to = target.row(static_cast<int32_t>(y));
        if (kept == stored) {
            std::memcpy(to, samples, static_cast<size_t>(rowBytes));
        } else {
            // Alpha comes last in a pixel, so copying the first samples leaves it out: for RGBA to
            // RGB, pixel 2 moves from bytes 8 to 10 into 6 to 8.
            for (uint32_t x = 0; x < h.width; ++x)
                for (size_t c = 0; c < kept; ++c) to[x * kept + c] = samples[x * stored + c];
        }
        // Any byte can be stored as an index, so each is checked: with 16 entries, 15 passes and
        // 16 fails.
        if (image.nature == ImageNature::Palette) {
            for (uint32_t x = 0; x < h.width; ++x)
                if (to[x] >= image.palette.size()) chunks.fail("index outside the palette");
        }
        if (image.rowsInOrder) target.rowDone(static_cast<int32_t>(y));
    }
    return image;
}

}  // namespace psdtool
