// psdtool's PNG reader on the kinds it decodes itself (8 bits a sample, not
// interlaced): rows of every filter type come back as written, alpha kept or
// left out as the target asks, palettes and resolution as stored; damage
// inside the image data is refused.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "files/file_stream.h"
#include "formats/byte_reader.h"
#include "formats/png_io.h"
#include "report/tool_error.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

using psdtool::RowKind;

// Collects decoded rows in memory. prepare has to run before row, since it allocates the storage
// that row hands out; row does no bounds check, so y has to lie in 0..height-1. The pointers stay
// valid until prepare is called again.
class RowsTarget : public psdtool::PixelTarget {
public:
    explicit RowsTarget(bool keepAlpha) : keepAlpha_(keepAlpha) {}
    void prepare(const psdtool::Image &image) override {
        rows.assign(static_cast<size_t>(image.height), std::vector<uint8_t>(image.rowBytes()));
    }
    uint8_t *row(int32_t y) override { return rows[static_cast<size_t>(y)].data(); }
    // The decoder's question to the target: false makes an RGBA file arrive as three samples a
    // pixel and a grey+alpha file as one.
    bool keepsAlpha() const override { return keepAlpha_; }
    std::vector<std::vector<uint8_t>> rows;

private:
    bool keepAlpha_;
};

// The pixels go into `target`, and the returned Image carries what describes them: channels,
// palette, resolution and whether alpha was dropped. Errors thrown by the decoder pass through to
// the caller.
psdtool::Image decode(const std::string &path, RowsTarget &target) {
    psdtool::FileStream in(path, psdtool::FileStream::Mode::Read, path);
    psdtool::ByteReader reader(in, std::nullopt);
    return psdtool::decodePng(reader, target);
}

// Noise, ramps and flat rows: the adaptive filter picks every type for them.
std::vector<std::vector<uint8_t>> someRows(size_t rowBytes, int height, int colours) {
    std::mt19937 random(5);
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height), std::vector<uint8_t>(rowBytes));
    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < rowBytes; ++i) {
            // Rows cycle through three looks: noise; a ramp rising by 3 a byte (y = 1, i = 5 gives
            // 16); and steps of 50 every four bytes with a jitter of 0 to 2 (y = 2, i = 9 gives
            // 100 to 102).
            const unsigned v = y % 3 == 0 ? random() : y % 3 == 1 ? i * 3 + y : (i / 4) * 50 + random() % 3;
            // For a palette image the value is an index, so the remainder keeps it below the
            // number of entries.
            rows[y][i] = static_cast<uint8_t>(colours > 0 ? v % colours : v);
        }
    return rows;
}

// The order is fixed: begin with the format, then exactly format.height rows, then finish, and
// only then close the stream.
void writeRows(const std::string &path, const psdtool::RowFormat &format,
               const std::vector<std::vector<uint8_t>> &rows) {
    psdtool::FileStream out(path, psdtool::FileStream::Mode::Write, path);
    psdtool::PngRowWriter writer(out);
    writer.begin(format);
    for (const auto &row : rows) writer.writeRow(row.data());
    writer.finish();
    out.close();
}

// Writes each kind once with psdtool's own writer and decodes the file twice, first leaving alpha
// out and then keeping it. The kinds without alpha have to come out the same both times.
TEST(PngReader, RowsOfEveryFilterComeBackAsWritten) {
    struct Case {
        const char *name;
        RowKind kind;
        size_t stored, kept;  // samples a pixel in the file, and without alpha
        int colours;
    };
    const Case cases[] = {
        {"grey", RowKind::Gray8, 1, 1, 0},   {"grey+alpha", RowKind::GrayAlpha, 2, 1, 0},
        {"palette", RowKind::Palette, 1, 1, 7}, {"rgb", RowKind::Rgb, 3, 3, 0},
        {"rgba", RowKind::Rgba, 4, 3, 0},
    };
    for (const Case &c : cases) {
        psdtool::RowFormat format;
        format.kind = c.kind;
        format.width = 211;
        format.height = 37;
        format.xDpi = format.yDpi = 150;
        for (int i = 0; i < c.colours; ++i) format.palette.push_back({static_cast<uint8_t>(i), 9, 9});
        const auto rows = someRows(format.rowBytes(), format.height, c.colours);
        TempDir dir;
        writeRows(dir.path("in.png"), format, rows);
        for (const bool keepAlpha : {false, true}) {
            const std::string label = std::string(c.name) + (keepAlpha ? ", alpha kept" : ", alpha left out");
            RowsTarget target(keepAlpha);
            const psdtool::Image image = decode(dir.path("in.png"), target);
            const size_t channels = keepAlpha ? c.stored : c.kept;
            // ASSERT because the comparison below steps through the decoded rows by this count; a
            // wrong one would index past their ends.
            ASSERT_EQ(static_cast<size_t>(image.channels), channels) << label;
            // True only where the file had alpha and the target declined it, so plain RGB reports
            // false even when alpha is not kept.
            EXPECT_EQ(image.droppedAlpha, channels != c.stored) << label;
            // PNG stores whole pixels per metre, so 150 dpi becomes 5906, which converts back to
            // about 150.01 and has to be rounded. A missing resolution reads as 0 and fails.
            EXPECT_EQ(image.xDpi.value_or(0), 150) << label;
            EXPECT_EQ(image.palette.size(), static_cast<size_t>(c.colours)) << label;
            // The two sides step differently when alpha is dropped: for RGBA, sample 1 of pixel 2
            // is byte 7 in the decoded row but byte 9 in the written one. Alpha is the last sample
            // of a pixel, so the first ones line up.
            for (size_t y = 0; y < rows.size(); ++y)
                for (int x = 0; x < format.width; ++x)
                    for (size_t s = 0; s < channels; ++s)
                        ASSERT_EQ(target.rows[y][x * channels + s], rows[y][x * c.stored + s])
                            << label << " at " << x << "," << y << " sample " << s;
        }
    }
}

// Bytes of the image data changed with their CRC made to match: what deflate
// or the filters cannot take is refused, never read past.
TEST(PngReader, DamagedImageDataIsRefused) {
    psdtool::RowFormat format;
    format.kind = RowKind::Rgb;
    format.width = 64;
    format.height = 16;
    const auto rows = someRows(format.rowBytes(), format.height, 0);
    TempDir dir;
    writeRows(dir.path("good.png"), format, rows);
    const std::string good = readFile(dir.path("good.png"));
    const size_t idat = good.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    uint32_t length = 0;
    // The chunk's length is the four bytes before its type, highest byte first: 00 00 0C 1E gives
    // 3102.
    for (int k = 0; k < 4; ++k) length = length << 8 | static_cast<uint8_t>(good[idat - 4 + k]);
    std::mt19937 random(3);
    int refused = 0;
    for (int round = 0; round < 200; ++round) {
        std::string bytes = good;
        // The data starts four bytes after the type's first letter. XOR with a value from 1 to 255
        // always changes the byte, so no round tests an undamaged file.
        bytes[idat + 4 + random() % length] ^= static_cast<char>(1 + random() % 255);
        // A chunk's CRC covers its type and data but not its length, hence the start at "IDAT" and
        // the four extra bytes. With the CRC matching again, the damage gets past that check and
        // reaches the inflating and filtering code.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(bytes.data() + idat), length + 4);
        for (int k = 0; k < 4; ++k) bytes[idat + 4 + length + k] = static_cast<char>(crc >> (24 - 8 * k));
        writeFile(dir.path("bad.png"), bytes);
        RowsTarget target(false);
        try {
            // A round may also decode without an error. What counts is that a refusal comes as a
            // ToolError naming a bad PNG; another exception type is not caught here and fails the
            // test.
            decode(dir.path("bad.png"), target);
        } catch (const psdtool::ToolError &error) {
            EXPECT_NE(std::string(error.what()).find("bad PNG"), std::string::npos) << error.what();
            ++refused;
        }
    }
    // Guards against a reader that accepts all 200 damaged files.
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace tooltest
