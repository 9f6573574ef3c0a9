/*
 * Decodes Netpbm images, P1 to P7, into a PixelTarget as 8-bit samples, and writes rows out as
 * binary PBM, PGM, PPM or PAM. Decoding reads the header through NetpbmScanner, checks sizes
 * against the limits and the bytes left, calls the target's prepare, and only then fills its rows
 * from the ASCII or binary raster. Both raster readers share the ByteReader's position, so the
 * header must be consumed to its exact last byte. For writing, begin has to come before writeRow,
 * because it picks the sample layout that each row is converted to.
 */
#include "formats/netpbm_io.h"

#include <cctype>
#include <limits>

#include "formats/host_limits.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Reads the header and ASCII rasters of a Netpbm file.
class NetpbmScanner {
public:
    explicit NetpbmScanner(ByteReader &in) : in_(in) {}

    ByteReader &reader() { return in_; }
    [[noreturn]] void fail(const std::string &what) const {
        throw fileError(in_.displayName(), "bad Netpbm file: " + what);
    }

    // A comment is consumed up to its line end, which the next pass then takes as white space. The
    // first other byte is left unread for the caller, and end of input simply stops the loop.
    void skipSpaceAndComments() {
        for (int c = in_.peek(); c >= 0; c = in_.peek()) {
            if (c == '#') {
                while (in_.peek() >= 0 && in_.peek() != '\n' && in_.peek() != '\r') in_.get();
            } else if (isSpace(c)) {
                in_.get();
            } else {
                return;
            }
        }
    }

    // The limit is tested after each digit, so a long run of digits fails before the 64-bit value
    // can overflow. The byte after the last digit stays unread, which lets endOfHeader check it.
    uint32_t number(uint32_t maximum) {
        skipSpaceAndComments();
        if (!isDigit(in_.peek())) fail("a number is missing");
        uint64_t value = 0;
        while (isDigit(in_.peek())) {
            value = value * 10 + static_cast<uint64_t>(in_.get() - '0');
            if (value > maximum) fail("a number is out of range");
        }
        return static_cast<uint32_t>(value);
    }

    // One 0/1 digit of a P1 raster, where digits need not be separated.
    uint32_t bitDigit() {
        // Because one byte is taken per call, "101" gives three samples. End of input and a stray
        // character end in the same error.
        skipSpaceAndComments();
        const int c = in_.get();
        if (c != '0' && c != '1') fail("raster too short");
        return static_cast<uint32_t>(c - '0');
    }

    // Returns an empty string only at end of input, which readPamHeader takes as a header without
    // ENDHDR. The cap of 64 characters bounds the memory a file without white space can claim; the
    // rest of a longer word stays unread.
    std::string word() {
        skipSpaceAndComments();
        std::string text;
        while (in_.peek() >= 0 && !isSpace(in_.peek()) && text.size() < 64) text += static_cast<char>(in_.get());
        return text;
    }

    // The single whitespace byte that ends a binary header.
    void endOfHeader() {
        if (!isSpace(in_.get())) fail("header not ended");
    }

    // Consumes the newline too, so the next read starts on the following line; end of input also
    // ends it.
    void restOfLine() {
        for (int c = in_.get(); c >= 0 && c != '\n'; c = in_.get()) {
        }
    }

private:
    ByteReader &in_;
};

// The host's bitmaps hold 32-bit signed sides.
constexpr uint32_t kMaxDimension = 0x7fffffffu;

// Fields the header never names stay zero, and decodeNetpbm refuses a zero in any of the four
// numbers.
struct PamHeader {
    uint32_t width = 0, height = 0, depth = 0, maxval = 0;
    std::string tupleType;
};

// Fields may come in any order, and a repeated one replaces the earlier value. Lines with an
// unknown key are skipped whole.
PamHeader readPamHeader(NetpbmScanner &scan) {
    PamHeader header;
    scan.restOfLine();
    for (;;) {
        const std::string key = scan.word();
        if (key.empty()) scan.fail("PAM header not ended");
        if (key == "ENDHDR") break;
        if (key == "WIDTH") header.width = scan.number(kMaxDimension);
        else if (key == "HEIGHT") header.height = scan.number(kMaxDimension);
        else if (key == "DEPTH") header.depth = scan.number(64);
        else if (key == "MAXVAL") header.maxval = scan.number(65535);
        else if (key == "TUPLTYPE") header.tupleType = scan.word();
        else scan.restOfLine();
    }
    // The raster starts right after the ENDHDR line, so its newline has to be consumed here.
    scan.restOfLine();
    return header;
}

// What the header says about the raster that follows it.
struct Raster {
    char kind = 0;           // '1' .. '7'
    uint32_t depth = 1;      // samples per pixel in the file
    uint32_t maxval = 1;
    // Set when the file has an alpha sample; it is dropped only if the target does not keep alpha.
    bool alpha = false;      // the last sample of each pixel is dropped
    // True for P1 and P4, where a set bit is black; in a PAM bitmap 1 is white.
    bool bitsAreBlack = false;
};

// Turns one row of file samples into the target's 8-bit samples.
class RowConverter {
public:
    // Tabulates the scaling of values below 256, so that common samples cost a lookup instead of a
    // division. Entries above maxval may be truncated nonsense, but the raster readers refuse such
    // samples before calling level. Both arguments are kept by reference and must outlive the
    // converter.
    RowConverter(const Raster &raster, const Image &image) : raster_(raster), image_(image) {
        for (uint32_t v = 0; v < 256; ++v) levels_[v] = scale(v);
    }

    uint8_t level(uint32_t value) const {
        // A bilevel sample is black or white whatever its maxval: 1 gives 0 in a P1 file and 255
        // in a PAM one.
        if (image_.nature == ImageNature::Bilevel) return (value != 0) != raster_.bitsAreBlack ? 255 : 0;
        return value < 256 ? levels_[value] : scale(value);
    }

private:
    uint8_t scale(uint32_t value) const {
        // Adding half of maxval rounds to the nearest level: with maxval 15, a sample of 7 gives
        // (1785 + 7) / 15 = 119. A maxval of zero would divide by zero, so decodeNetpbm rejects it
        // beforehand.
        return static_cast<uint8_t>((static_cast<uint64_t>(value) * 255 + raster_.maxval / 2) / raster_.maxval);
    }
    const Raster &raster_;
    const Image &image_;
    uint8_t levels_[256];
};

// Rows stored as the target keeps them: each run of rows that lie end to end
// in the target is read in one block, sparing a read call per row.
void readStoredRows(NetpbmScanner &scan, const Image &image, size_t rowBytes, PixelTarget &target) {
    constexpr size_t kMostPerRead = size_t{64} << 20;
    // A run grows while the target's next row starts exactly where the previous one ends and the
    // block stays within 64 MiB. With rows of 3000 bytes that is at most 22369 rows a read. A
    // target whose rows are not adjacent gets one row per read, as does a single row larger than
    // the cap.
    for (int32_t y = 0; y < image.height;) {
        uint8_t *first = target.row(y);
        int32_t rows = 1;
        while (y + rows < image.height && (static_cast<size_t>(rows) + 1) * rowBytes <= kMostPerRead &&
               target.row(y + rows) == first + static_cast<size_t>(rows) * rowBytes)
            ++rows;
        const size_t bytes = static_cast<size_t>(rows) * rowBytes;
        if (scan.reader().read(first, bytes) != bytes) scan.fail("raster too short");
        y += rows;
    }
}

void readBinaryRaster(NetpbmScanner &scan, const Raster &raster, const Image &image, PixelTarget &target) {
    ByteReader &in = scan.reader();
    const size_t width = static_cast<size_t>(image.width);
    const bool wide = raster.maxval > 255;
    // Sized in 64 bits: on a 32-bit build width x depth x 2 can wrap to nothing.
    const uint64_t rowBytes = raster.kind == '4' ? (uint64_t{width} + 7) / 8
                                                  : uint64_t{width} * raster.depth * (wide ? 2 : 1);
    // Half of the range is left spare, so the index arithmetic on a row below cannot wrap either.
    if (rowBytes > std::numeric_limits<size_t>::max() / 2) scan.fail("a row too large for this machine");
    const size_t fileRowBytes = static_cast<size_t>(rowBytes);
    const bool keepAlpha = raster.alpha && target.keepsAlpha();
    // The file's bytes can go straight to the target only if no sample needs scaling, dropping or
    // turning into black and white. This path also skips the maxval check, which a byte cannot
    // fail when maxval is 255.
    const bool asStored = raster.kind != '4' && !wide && (!raster.alpha || keepAlpha) && raster.maxval == 255 &&
                          image.nature != ImageNature::Bilevel;
    if (asStored) {
        readStoredRows(scan, image, fileRowBytes, target);
        return;
    }
    const RowConverter convert(raster, image);
    std::vector<uint8_t> fileRow(fileRowBytes);
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t *out = target.row(y);
        if (in.read(fileRow.data(), fileRowBytes) != fileRowBytes) scan.fail("raster too short");
        if (raster.kind == '4') {
            // Bits run from the highest down and a set bit is black: pixel 9 is bit 6 of the
            // second byte. A row of 10 pixels takes two bytes, and the six padding bits are never
            // looked at.
            for (size_t x = 0; x < width; ++x) out[x] = (fileRow[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
            continue;
        }
        size_t kept = 0;
        for (size_t i = 0; i < width * raster.depth; ++i) {
            // Two-byte samples are stored with the high byte first.
            const uint32_t value = wide ? static_cast<uint32_t>(fileRow[2 * i] << 8 | fileRow[2 * i + 1]) : fileRow[i];
            if (value > raster.maxval) scan.fail("a sample is above maxval");
            // Skipped samples do not advance `kept`, so the colour samples close up: of R G B A,
            // the target receives three bytes. The range check above still applies to the alpha
            // sample.
            if (raster.alpha && !keepAlpha && i % raster.depth == raster.depth - 1) continue;
            out[kept++] = convert.level(value);
        }
    }
}

// P1 to P3 never carry alpha, so every sample read is kept. Values are parsed up to 65535 first
// and then held against maxval, which gives a sample that is merely too large for this file its
// own message.
void readAsciiRaster(NetpbmScanner &scan, const Raster &raster, const Image &image, PixelTarget &target) {
    const RowConverter convert(raster, image);
    const uint64_t samples = static_cast<uint64_t>(image.width) * raster.depth;
    if (samples > std::numeric_limits<size_t>::max() / 2) scan.fail("a row too large for this machine");
    const size_t samplesPerRow = static_cast<size_t>(samples);
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t *out = target.row(y);
        size_t kept = 0;
        for (size_t i = 0; i < samplesPerRow; ++i) {
            const uint32_t value = raster.kind == '1' ? scan.bitDigit() : scan.number(65535);
            if (value > raster.maxval) scan.fail("a sample is above maxval");
            out[kept++] = convert.level(value);
        }
    }
}

}  // namespace

bool looksLikeNetpbm(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7';
}

Image decodeNetpbm(ByteReader &in, PixelTarget &target) {
    NetpbmScanner scan(in);
    // The lookahead leaves both signature bytes unread, so the two get calls that follow consume
    // them.
    if (!looksLikeNetpbm(in.lookahead(2))) scan.fail("no P1 to P7 signature");
    in.get();
    Raster raster;
    raster.kind = static_cast<char>(in.get());
    raster.bitsAreBlack = raster.kind == '1' || raster.kind == '4';

    uint32_t width = 0, height = 0;
    ImageNature nature = ImageNature::Gray;
    if (raster.kind == '7') {
        const PamHeader header = readPamHeader(scan);
        width = header.width;
        height = header.height;
        raster.depth = header.depth;
        raster.maxval = header.maxval;
        const std::string &t = header.tupleType;
        // The tuple type settles the nature when it is a known one; otherwise the depth decides,
        // with one or two samples taken as grey and more as colour.
        if (t == "BLACKANDWHITE" || t == "BLACKANDWHITE_ALPHA") nature = ImageNature::Bilevel;
        else if (t == "GRAYSCALE" || t == "GRAYSCALE_ALPHA") nature = ImageNature::Gray;
        else if (t == "RGB" || t == "RGB_ALPHA") nature = ImageNature::Colour;
        else if (raster.depth <= 2) nature = ImageNature::Gray;
        else nature = ImageNature::Colour;
        const uint32_t colourSamples = nature == ImageNature::Colour ? 3 : 1;
        // Exactly one sample beyond the colour ones is accepted, and it counts as alpha even if
        // the tuple type does not say so. An RGB header with DEPTH 4 therefore has alpha, and one
        // with DEPTH 5 is refused.
        if (raster.depth != colourSamples && raster.depth != colourSamples + 1) scan.fail("DEPTH does not fit TUPLTYPE");
        raster.alpha = raster.depth == colourSamples + 1;
        if (raster.maxval == 0) scan.fail("MAXVAL missing");
    } else {
        width = scan.number(kMaxDimension);
        height = scan.number(kMaxDimension);
        // Bitmap headers carry no maxval, so the Raster default of 1 stands.
        if (raster.kind == '1' || raster.kind == '4') {
            nature = ImageNature::Bilevel;
        } else {
            raster.maxval = scan.number(65535);
            if (raster.maxval == 0) scan.fail("maxval 0");
            nature = raster.kind == '3' || raster.kind == '6' ? ImageNature::Colour : ImageNature::Gray;
            raster.depth = nature == ImageNature::Colour ? 3 : 1;
        }
        // Only one byte may be consumed before a binary raster, because its first sample can have
        // the same value as a space or newline.
        if (raster.kind >= '4') scan.endOfHeader();
    }
    if (width == 0 || height == 0) scan.fail("empty image");
    checkSaveableSides(width, height, in.displayName());
    checkFitsHostLimits(width, height, nature == ImageNature::Colour ? 24 : 8, in.displayName());

    // A header may promise more than the file holds: known sizes are checked
    // before any storage is made (ASCII samples take at least a byte each).
    const uint64_t samples = static_cast<uint64_t>(width) * height * raster.depth;
    const uint64_t rowBytes = raster.kind == '4' ? (static_cast<uint64_t>(width) + 7) / 8
                                                  : static_cast<uint64_t>(width) * raster.depth * (raster.maxval > 255 ? 2 : 1);
    const uint64_t needed = raster.kind <= '3' ? samples : rowBytes * height;
    // When the input cannot tell how much is left this test is skipped, and a short raster is
    // found by the row readers instead. A P5 image of 100 x 100 at maxval 255 needs 10000 bytes,
    // so 9000 left fails here.
    if (const auto left = in.remaining(); left && *left < needed) scan.fail("raster too short");

    Image image;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.nature = nature;
    image.channels = nature == ImageNature::Colour ? 3 : 1;
    image.droppedAlpha = raster.alpha;
    image.reducedDepth = raster.maxval > 255;
    // With alpha kept, a black-and-white PAM becomes grey with two channels. Leaving it bilevel
    // would make level flatten each partly transparent alpha sample to 255.
    if (raster.alpha && target.keepsAlpha()) {
        image.channels = static_cast<int32_t>(raster.depth);
        image.nature = raster.depth == 4 ? ImageNature::Colour : ImageNature::Gray;
        image.droppedAlpha = false;
    }
    // The image description has to be final by now, since the target prepares its rows from it and
    // the raster readers convert by its nature.
    target.prepare(image);
    if (raster.kind <= '3') readAsciiRaster(scan, raster, image, target);
    else readBinaryRaster(scan, raster, image, target);
    return image;
}

NetpbmRowWriter::NetpbmRowWriter(FileStream &out, NetpbmFlavour flavour) : out_(out), flavour_(flavour) {}

// Each flavour first refuses the row kinds it cannot hold, so a refused format leaves nothing of
// the header in the output. The chosen samples_ may differ from the incoming row kind, in which
// case writeRow converts.
void NetpbmRowWriter::begin(const RowFormat &format) {
    format_ = format;
    const bool grey = format.kind == RowKind::Bilevel || format.kind == RowKind::Gray8 || format.kind == RowKind::Gray16;
    const std::string size = std::to_string(format.width) + " " + std::to_string(format.height);
    std::string header;
    switch (flavour_) {
    case NetpbmFlavour::Pbm:
        if (format.kind != RowKind::Bilevel)
            throw fileError(out_.displayName(), "a PBM file holds only bitmap-mode images; use .pgm, .ppm, .pam or .png");
        samples_ = Samples::Bits;
        header = "P4\n" + size + "\n";
        break;
    case NetpbmFlavour::Pgm:
        if (format.kind == RowKind::GrayAlpha)
            throw fileError(out_.displayName(), "a PGM file cannot hold the alpha channel; use .pam or .png");
        if (!grey) throw fileError(out_.displayName(), "a PGM file holds only grey images; use .ppm, .pam or .png");
        samples_ = format.kind == RowKind::Gray16 ? Samples::Gray16 : Samples::Gray8;
        header = "P5\n" + size + "\n" + (samples_ == Samples::Gray16 ? "65535" : "255") + "\n";
        break;
    case NetpbmFlavour::Ppm:
        if (format.kind == RowKind::Rgba || format.kind == RowKind::GrayAlpha)
            throw fileError(out_.displayName(), "a PPM file cannot hold the alpha channel; use .pam or .png");
        if (format.kind == RowKind::Gray16)
            throw fileError(out_.displayName(), "a 16-bit grey image needs .pgm, .pam or .png");
        samples_ = Samples::Rgb;
        header = "P6\n" + size + "\n255\n";
        break;
    case NetpbmFlavour::Pam: {
        const char *tuple = "RGB", *depth = "3", *maxval = "255";
        samples_ = Samples::Rgb;
        // Bitmap-mode rows have no tuple type of their own here: they go out as GRAYSCALE with one
        // byte per pixel. Palette rows match none of these branches and keep the RGB settings.
        if (grey) {
            tuple = "GRAYSCALE";
            depth = "1";
            samples_ = format.kind == RowKind::Gray16 ? Samples::Gray16 : Samples::Gray8;
            if (format.kind == RowKind::Gray16) maxval = "65535";
        } else if (format.kind == RowKind::Rgba) {
            tuple = "RGB_ALPHA";
            depth = "4";
            samples_ = Samples::Rgba;
        } else if (format.kind == RowKind::GrayAlpha) {
            tuple = "GRAYSCALE_ALPHA";
            depth = "2";
            samples_ = Samples::GrayAlpha;
        }
        header = "P7\nWIDTH " + std::to_string(format.width) + "\nHEIGHT " + std::to_string(format.height) +
                 "\nDEPTH " + depth + "\nMAXVAL " + maxval + "\nTUPLTYPE " + tuple + "\nENDHDR\n";
        break;
    }
    }
    out_.write(header.data(), header.size());
}

void NetpbmRowWriter::writeRow(const uint8_t *row) {
    const size_t width = static_cast<size_t>(format_.width);
    // Rows already in the file's sample layout go out as they are.
    const bool asDelivered = (samples_ == Samples::Gray8 && format_.kind == RowKind::Gray8) ||
                             (samples_ == Samples::Rgb && format_.kind == RowKind::Rgb) ||
                             samples_ == Samples::Rgba || samples_ == Samples::Gray16 ||
                             samples_ == Samples::GrayAlpha;
    // Gray16 rows pass through without a byte swap, so the caller must deliver them high byte
    // first, as Netpbm stores them.
    if (asDelivered) {
        out_.write(row, format_.rowBytes());
        return;
    }
    // Clearing keeps the vector's capacity, so later rows reuse the same storage.
    line_.clear();
    switch (samples_) {
    case Samples::Bits:  // PBM: 1 is black
        // Incoming rows use a set bit for white, hence the inversion.
        for (size_t i = 0; i < (width + 7) / 8; ++i) line_.push_back(static_cast<uint8_t>(~row[i]));
        // Inverting also sets padding bits that were zero, so they are cleared again. At width 10
        // the mask for the last byte is 0xC0, which keeps its two real pixels.
        if (width % 8 != 0) line_.back() &= static_cast<uint8_t>(0xFF << (8 - width % 8));
        break;
    case Samples::Gray8:  // from bitmap mode
        for (size_t x = 0; x < width; ++x) line_.push_back((row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0);
        break;
    case Samples::Rgb:
        line_.resize(3 * width);
        for (size_t x = 0; x < width; ++x) {
            Colour c;
            if (format_.kind == RowKind::Palette) {
                // An index past the end of the palette reads nothing and leaves `c` as it was
                // constructed.
                if (row[x] < format_.palette.size()) c = format_.palette[row[x]];
            } else if (format_.kind == RowKind::Gray8) {
                c = {row[x], row[x], row[x]};
            } else {  // bitmap mode
                const uint8_t v = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                c = {v, v, v};
            }
            line_[3 * x] = c.red;
            line_[3 * x + 1] = c.green;
            line_[3 * x + 2] = c.blue;
        }
        break;
    // These layouts have already been written unchanged above; the cases only complete the switch.
    case Samples::Gray16:
    case Samples::GrayAlpha:
    case Samples::Rgba: break;
    }
    out_.write(line_.data(), line_.size());
}

// Nothing is left to do, since begin and writeRow hand their bytes to the stream at once and the
// format has no trailer.
void NetpbmRowWriter::finish() {}

}  // namespace psdtool
