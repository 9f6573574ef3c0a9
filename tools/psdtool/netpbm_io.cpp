/*
 * Decodes Netpbm files P1 to P7 into 8-bit images and writes row streams out as binary PBM, PGM,
 * PPM or PAM. For reading, one scanner walks the header and stays at the first raster byte; binary
 * rasters are then indexed directly, while ASCII ones are still pulled through the scanner. For
 * writing, begin() checks that the flavour can hold the format, sends the header and fixes the
 * sample layout that writeRow() relies on, so it has to come first.
 */
#include "netpbm_io.h"

#include <cctype>
#include <limits>

#include "host_handles.h"
#include "tool_error.h"

namespace psdtool {

namespace {

// Walks the header and ASCII rasters of a Netpbm file.
class NetpbmScanner {
public:
    // Keeps a view of the bytes, not a copy, so the caller's buffer must outlive the scanner.
    NetpbmScanner(std::span<const uint8_t> bytes, const std::string &displayName)
        : bytes_(bytes), name_(displayName) {}

    size_t position() const { return at_; }
    void skipTo(size_t at) { at_ = at; }
    // The clamp keeps subspan valid even if skipTo went past the end; the result is then empty.
    std::span<const uint8_t> rest() const { return bytes_.subspan(std::min(at_, bytes_.size())); }
    [[noreturn]] void fail(const std::string &what) const { throw fileError(name_, "bad Netpbm file: " + what); }

    // A comment is skipped up to its line end, and the next pass takes the line end itself as
    // white space. Several comments in a row are therefore handled too.
    void skipSpaceAndComments() {
        while (at_ < bytes_.size()) {
            if (bytes_[at_] == '#') {
                while (at_ < bytes_.size() && bytes_[at_] != '\n' && bytes_[at_] != '\r') ++at_;
            } else if (std::isspace(bytes_[at_])) {
                ++at_;
            } else {
                return;
            }
        }
    }

    // Parses an unsigned decimal no larger than maximum, after any spaces and comments. The limit
    // is tested after each digit, so the 64-bit value cannot wrap however many digits the file
    // supplies. The byte after the last digit is left unread, which endOfHeader() depends on.
    uint32_t number(uint32_t maximum) {
        skipSpaceAndComments();
        if (at_ >= bytes_.size() || !std::isdigit(bytes_[at_])) fail("a number is missing");
        uint64_t value = 0;
        while (at_ < bytes_.size() && std::isdigit(bytes_[at_])) {
            value = value * 10 + (bytes_[at_++] - '0');
            if (value > maximum) fail("a number is out of range");
        }
        return static_cast<uint32_t>(value);
    }

    // One 0/1 digit of a P1 raster, where digits need not be separated.
    uint32_t bitDigit() {
        skipSpaceAndComments();
        if (at_ >= bytes_.size() || (bytes_[at_] != '0' && bytes_[at_] != '1')) fail("raster too short");
        return static_cast<uint32_t>(bytes_[at_++] - '0');
    }

    // Returns an empty string only at the end of the input, since otherwise the skip stops at a
    // byte that belongs to the word.
    std::string word() {
        skipSpaceAndComments();
        std::string text;
        while (at_ < bytes_.size() && !std::isspace(bytes_[at_])) text += static_cast<char>(bytes_[at_++]);
        return text;
    }

    // The single whitespace byte that ends a binary header.
    void endOfHeader() {
        // Exactly one byte is consumed, because the binary raster starts right after it and its
        // first bytes may happen to equal white space or '#'.
        if (at_ >= bytes_.size() || !std::isspace(bytes_[at_])) fail("header not ended");
        ++at_;
    }

    void restOfLine() {
        while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
        if (at_ < bytes_.size()) ++at_;
    }

private:
    std::span<const uint8_t> bytes_;
    std::string name_;
    size_t at_ = 0;
};

// The largest int32_t, so the later casts of width and height to that type keep their value.
constexpr uint32_t kMaxDimension = 0x7fffffffu;

struct PamHeader {
    uint32_t width = 0, height = 0, depth = 0, maxval = 0;
    std::string tupleType;
};

// Reads the PAM header lines in whatever order they come; a repeated key overwrites the earlier
// value. Numeric fields that never appear stay 0, and decodeNetpbm refuses each of those zeros.
PamHeader readPamHeader(NetpbmScanner &scan) {
    PamHeader header;
    scan.restOfLine();
    for (;;) {
        const std::string key = scan.word();
        // Without this stop, a file that ends before ENDHDR would keep the loop running forever on
        // empty words.
        if (key.empty()) scan.fail("PAM header not ended");
        if (key == "ENDHDR") break;
        if (key == "WIDTH") header.width = scan.number(kMaxDimension);
        else if (key == "HEIGHT") header.height = scan.number(kMaxDimension);
        else if (key == "DEPTH") header.depth = scan.number(64);
        else if (key == "MAXVAL") header.maxval = scan.number(65535);
        else if (key == "TUPLTYPE") {
            scan.skipSpaceAndComments();
            header.tupleType = scan.word();
        } else {
            // Unknown keys are passed over together with their values, so a value is not mistaken
            // for the next key.
            scan.restOfLine();
        }
    }
    // Moves past the newline after ENDHDR, leaving the scanner on the first raster byte.
    scan.restOfLine();
    return header;
}

// Maps 0..maxval onto 0..255, rounding to nearest by adding half the divisor. With maxval 1023, a
// value of 512 gives (130560 + 511) / 1023 = 128, where plain division would give 127. maxval must
// not be 0.
uint8_t scaleSample(uint32_t value, uint32_t maxval) {
    return static_cast<uint8_t>((static_cast<uint64_t>(value) * 255 + maxval / 2) / maxval);
}

}  // namespace

bool looksLikeNetpbm(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7';
}

Image decodeNetpbm(std::span<const uint8_t> bytes, const std::string &displayName) {
    NetpbmScanner scan(bytes, displayName);
    if (!looksLikeNetpbm(bytes)) scan.fail("no P1 to P7 signature");
    const char kind = static_cast<char>(bytes[1]);
    scan.skipTo(2);

    uint32_t width = 0, height = 0, depth = 1, maxval = 1;
    // In P1 and P4 a set bit means black, while in a PAM bilevel image a nonzero sample means
    // white.
    bool bitsAreBlack = kind == '1' || kind == '4';
    bool sourceAlpha = false;
    ImageNature nature = ImageNature::Gray;
    if (kind == '7') {
        const PamHeader header = readPamHeader(scan);
        width = header.width;
        height = header.height;
        depth = header.depth;
        maxval = header.maxval;
        const std::string &t = header.tupleType;
        if (t == "BLACKANDWHITE" || t == "BLACKANDWHITE_ALPHA") nature = ImageNature::Bilevel;
        else if (t == "GRAYSCALE" || t == "GRAYSCALE_ALPHA") nature = ImageNature::Gray;
        else if (t == "RGB" || t == "RGB_ALPHA") nature = ImageNature::Colour;
        else if (depth <= 2) nature = ImageNature::Gray;
        else nature = ImageNature::Colour;
        const uint32_t colourSamples = nature == ImageNature::Colour ? 3 : 1;
        // One sample beyond the colour samples is taken as alpha: depth 2 for grey or bilevel, 4
        // for colour. A missing DEPTH (0) fails here as well, which keeps the divisions by depth
        // below from dividing by zero.
        if (depth != colourSamples && depth != colourSamples + 1) scan.fail("DEPTH does not fit TUPLTYPE");
        sourceAlpha = depth == colourSamples + 1;
        if (maxval == 0) scan.fail("MAXVAL missing");
    } else {
        width = scan.number(kMaxDimension);
        height = scan.number(kMaxDimension);
        if (kind == '1' || kind == '4') {
            nature = ImageNature::Bilevel;
        } else {
            maxval = scan.number(65535);
            if (maxval == 0) scan.fail("maxval 0");
            nature = kind == '3' || kind == '6' ? ImageNature::Colour : ImageNature::Gray;
            depth = nature == ImageNature::Colour ? 3 : 1;
        }
        // ASCII rasters need no such step, since the scanner skips white space before each sample.
        if (kind >= '4') scan.endOfHeader();
    }
    if (width == 0 || height == 0) scan.fail("empty image");
    checkFitsHostLimits(width, height, nature == ImageNature::Colour ? 24 : 8, displayName);

    Image image;
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.nature = nature;
    image.channels = nature == ImageNature::Colour ? 3 : 1;
    image.droppedAlpha = sourceAlpha;
    const uint64_t samples = static_cast<uint64_t>(width) * height * depth;
    // Dividing the product back checks that it did not wrap; width and depth are known to be
    // nonzero by now.
    if (samples / depth / width != height || samples > std::numeric_limits<size_t>::max() / 4)
        scan.fail("image too large");
    // Counts only the samples that are stored; samples also includes the alpha that is read and
    // dropped.
    const uint64_t keep = static_cast<uint64_t>(width) * height * image.channels;

    if (kind == '4') {
        // Each P4 row is padded to a whole byte: 10 pixels take 2 bytes, and pixel 9 is bit 6 of
        // the second one.
        const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
        // Comparing whole rows by division avoids a rowBytes * height product that could overflow.
        // It also comes before the resize, so a short file costs no large allocation.
        if (scan.rest().size() / rowBytes < height) scan.fail("raster too short");
        image.pixels.resize(static_cast<size_t>(keep));
        const uint8_t *raster = scan.rest().data();
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const bool black = (raster[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                image.row(static_cast<int32_t>(y))[x] = black ? 0 : 255;
            }
        return image;
    }

    const bool ascii = kind <= '3';
    const bool wide = maxval > 255;
    const uint64_t binaryBytes = samples * (wide ? 2 : 1);
    if (!ascii && scan.rest().size() < binaryBytes) scan.fail("raster too short");
    // Guards the allocation against a header that promises more than the file holds.
    if (ascii && scan.rest().size() / 2 + 1 < samples / (kind == '1' ? 2 : 1)) scan.fail("raster too short");
    image.pixels.resize(static_cast<size_t>(keep));
    const uint8_t *raster = scan.rest().data();
    size_t out = 0;
    for (uint64_t i = 0; i < samples; ++i) {
        uint32_t value = 0;
        if (kind == '1') value = scan.bitDigit();
        else if (ascii) value = scan.number(65535);
        else if (wide) value = static_cast<uint32_t>(raster[2 * i] << 8 | raster[2 * i + 1]);
        else value = raster[i];
        if (value > maxval) scan.fail("a sample is above maxval");
        // Alpha comes last in each pixel, so with depth 4 samples 3, 7, 11 and so on are dropped,
        // though only after the maxval check.
        if (sourceAlpha && i % depth == depth - 1) continue;
        uint8_t level = scaleSample(value, maxval);
        // Bilevel samples become pure 0 or 255 whatever maxval is. A P1 digit 1 gives 0 (black), a
        // PAM sample 1 gives 255 (white).
        if (nature == ImageNature::Bilevel) level = (value != 0) != bitsAreBlack ? 255 : 0;
        image.pixels[out++] = level;
    }
    return image;
}

NetpbmRowWriter::NetpbmRowWriter(FileStream &out, NetpbmFlavour flavour) : out_(out), flavour_(flavour) {}

void NetpbmRowWriter::begin(const RowFormat &format) {
    format_ = format;
    // Bitmap mode counts as grey, so PGM and PAM accept it and writeRow() expands its bits to
    // bytes of 0 or 255.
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
        if (!grey) throw fileError(out_.displayName(), "a PGM file holds only grey images; use .ppm, .pam or .png");
        samples_ = format.kind == RowKind::Gray16 ? Samples::Gray16 : Samples::Gray8;
        header = "P5\n" + size + "\n" + (samples_ == Samples::Gray16 ? "65535" : "255") + "\n";
        break;
    case NetpbmFlavour::Ppm:
        if (format.kind == RowKind::Rgba)
            throw fileError(out_.displayName(), "a PPM file cannot hold the alpha channel; use .pam or .png");
        if (format.kind == RowKind::Gray16)
            throw fileError(out_.displayName(), "a 16-bit grey image needs .pgm, .pam or .png");
        // Grey, bitmap-mode and palette rows are accepted too; writeRow() turns each pixel into
        // three samples.
        samples_ = Samples::Rgb;
        header = "P6\n" + size + "\n255\n";
        break;
    case NetpbmFlavour::Pam: {
        const char *tuple = "RGB", *depth = "3", *maxval = "255";
        samples_ = Samples::Rgb;
        if (grey) {
            tuple = "GRAYSCALE";
            depth = "1";
            samples_ = format.kind == RowKind::Gray16 ? Samples::Gray16 : Samples::Gray8;
            if (format.kind == RowKind::Gray16) maxval = "65535";
        } else if (format.kind == RowKind::Rgba) {
            tuple = "RGB_ALPHA";
            depth = "4";
            samples_ = Samples::Rgba;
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
                             samples_ == Samples::Rgba || samples_ == Samples::Gray16;
    if (asDelivered) {
        out_.write(row, format_.rowBytes());
        return;
    }
    // The buffer is kept between rows, so its storage can be reused.
    line_.clear();
    switch (samples_) {
    case Samples::Bits:  // PBM: 1 is black
        for (size_t i = 0; i < (width + 7) / 8; ++i) line_.push_back(static_cast<uint8_t>(~row[i]));
        // Clears the padding bits, which the inversion may have set: at width 10 the mask is 0xC0,
        // keeping two bits. A multiple of 8 must skip this, as the mask would be 0 and wipe eight
        // real pixels.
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
                // An index beyond the palette leaves c at its default, black, instead of reading
                // outside the vector.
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
    // Rows in these two layouts have already been written unchanged above.
    case Samples::Gray16:
    case Samples::Rgba: break;
    }
    out_.write(line_.data(), line_.size());
}

// Nothing is left to do, because each writeRow() call hands its complete row to the stream.
void NetpbmRowWriter::finish() {}

}  // namespace psdtool
