/*
 * Builds the bytes a flat save should give, directly from a FakeImage. fileRows() turns stored
 * rows into one plane's rows in file order, expectedHead() writes what comes before the layer
 * section, and expectedFile() joins that head, an empty section and the packed rows. The size of
 * the head is also where the layer section starts, which the layered tests rely on.
 */
#include "expected_psd.h"

#include "reference_packer.h"

namespace savetest {

namespace {

// An empty colour list means entry 0 is zero, so such rows are inverted too. Only the red part of
// entry 0 is looked at.
bool invertsRows(const FakeImage &image) {
    return image.bitsPerPixel == 1 && (image.colors.empty() || image.colors[0][0] != 255);
}

int planesOf(const FakeImage &image) { return image.bitsPerPixel == 24 ? 3 : 1; }

}  // namespace

std::vector<Bytes> fileRows(const FakeImage &image, int plane) {
    std::vector<Bytes> rows;
    const int planes = planesOf(image);
    for (int32_t k = 0; k < image.height; ++k) {
        // For orientation 2 with 5 rows, file row 0 is stored row 4; other orientations keep the
        // stored order.
        const Bytes &stored = image.rows[static_cast<size_t>(image.orientation == 2 ? image.height - 1 - k : k)];
        Bytes row;
        if (planes == 3) {
            for (int32_t x = 0; x < image.width; ++x) row.push_back(stored[static_cast<size_t>(3 * x + plane)]);
        } else {
            row = stored;
            if (invertsRows(image))
                for (auto &b : row) b = static_cast<uint8_t>(~b);
        }
        rows.push_back(row);
    }
    return rows;
}

Bytes expectedHead(const FakeImage &image) {
    const bool indexed = image.bitsPerPixel == 8 && !image.grayPalette;
    // PSD colour modes: 0 bitmap, 1 greyscale, 2 indexed, 3 RGB.
    const int mode = image.bitsPerPixel == 1 ? 0 : image.bitsPerPixel == 24 ? 3 : indexed ? 2 : 1;
    psdtest::ByteWriter w;
    w.text("8BPS").be16(1).zeros(6).be16(static_cast<uint32_t>(planesOf(image)));
    w.be32(static_cast<uint32_t>(image.height)).be32(static_cast<uint32_t>(image.width));
    w.be16(image.bitsPerPixel == 1 ? 1 : 8).be16(static_cast<uint32_t>(mode));
    if (indexed) {
        // 3 x 256 bytes, held as all reds, then all greens, then all blues.
        w.be32(768);
        for (int channel = 0; channel < 3; ++channel)
            for (size_t i = 0; i < 256; ++i) w.u8(i < image.colors.size() ? image.colors[i][channel] : 0);
    } else {
        w.be32(0);
    }
    // The 28 bytes are signature 4, id 2, empty name 2, size 4 and data 16. Each resolution is
    // 16.16 fixed point, so the whole part is followed by a zero word.
    w.be32(28).text("8BIM").be16(1005).be16(0).be32(16);
    w.be16(static_cast<uint32_t>(image.xResolution) & 0xFFFF).be16(0).be16(1).be16(1);
    w.be16(static_cast<uint32_t>(image.yResolution) & 0xFFFF).be16(0).be16(1).be16(1);
    return w.bytes;
}

Bytes expectedFile(const FakeImage &image) {
    psdtest::ByteWriter w;
    w.append(expectedHead(image));
    w.be32(0);   // no layers
    w.be16(1);   // run-length
    // The byte counts of all rows in all planes come before any packed data, so the data is
    // gathered aside and added last.
    Bytes data;
    for (int plane = 0; plane < planesOf(image); ++plane) {
        for (const Bytes &row : fileRows(image, plane)) {
            const Bytes packed = referencePack(row);
            w.be16(static_cast<uint32_t>(packed.size()));
            data.insert(data.end(), packed.begin(), packed.end());
        }
    }
    w.append(data);
    return w.bytes;
}

}  // namespace savetest
