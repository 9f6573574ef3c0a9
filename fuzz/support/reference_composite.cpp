#include "reference_composite.h"

#include <algorithm>

#include "file_bytes.h"
#include "psdfilter.h"

namespace psdfuzz {

namespace {

using Bytes = FileBytes;

// Rows bigger than this are left to the fuzzer's other checks.
constexpr uint64_t maxRowBytes = 1u << 22;

}  // namespace

// False means undecided. True with a failure status already set means the load must end there, and
// the two outputs are then not written.
bool referenceCommonSteps(const uint8_t *data, size_t size, int32_t bitsPerPixel, ReferenceComposite &ref,
                          uint64_t *imageDataOut, bool *compressedOut) {
    const Bytes file{data, size};
    if (!file.has(0, 30)) return false;
    const auto mode = static_cast<int16_t>(file.be16(24));
    // The walk to the image data.
    uint64_t at = 26;
    // The 30 bytes checked above cover the 26-byte header and this length. Sums are 64-bit, so
    // lengths near 4 GiB cannot wrap. With three empty sections, at goes 30, 34, 38 and the image
    // data starts at 40.
    at += 4 + static_cast<uint64_t>(file.be32(26));
    if (!file.has(at, 4)) return false;  // the probe would have failed
    at += 4 + static_cast<uint64_t>(file.be32(at));
    if (!file.has(at, 4)) return false;
    at += 4 + static_cast<uint64_t>(file.be32(at));
    if (!file.has(at, 2)) return false;
    const bool compressed = file.be16(at) != 0;
    const uint64_t imageData = at + 2;
    if (imageData > INT32_MAX) return false;

    // Palette.
    ref.palette.assign(4 * 256, 0);
    if (mode == 2) {
        if (!file.has(30, 768)) {
            ref.comparable = true;
            ref.status = FLT_READ_FAILED;
            return true;
        }
        for (int i = 0; i < 256; ++i) {
            ref.palette[4 * i] = data[30 + 512 + i];
            ref.palette[4 * i + 1] = data[30 + 256 + i];
            ref.palette[4 * i + 2] = data[30 + i];
        }
        ref.colorCount = 256;
    } else if (mode == 0) {
        std::fill(ref.palette.begin(), ref.palette.begin() + 3, 255);
        ref.colorCount = 2;
    } else if ((mode == 1 || mode == 8) && bitsPerPixel != 16) {
        ref.grayPalette = true;
        ref.colorCount = 256;
    }

    *imageDataOut = imageData;
    *compressedOut = compressed;
    return true;
}

ReferenceComposite referenceComposite(const uint8_t *data, size_t size, int32_t width, int32_t height,
                                      int32_t bitsPerPixel, int32_t bytesPerLine) {
    ReferenceComposite ref;
    const Bytes file{data, size};
    if (!file.has(0, 30) || width < 0 || height < 0 || bytesPerLine < 0) return ref;
    const auto storedChannels = static_cast<int16_t>(file.be16(12));
    const uint32_t fileHeight = file.be32(14), fileWidth = file.be32(18);
    const auto depth = static_cast<int16_t>(file.be16(22));
    const auto mode = static_cast<int16_t>(file.be16(24));
    // Files the rules give no row length or no channel: the implementation decides.
    if (storedChannels < 1 || depth < 0) return ref;
    const int16_t channels = std::min<int16_t>(storedChannels, mode == 4 ? 5 : 4);
    const bool cmyk = mode == 4;

    uint64_t imageData = 0;
    bool compressed = false;
    if (!referenceCommonSteps(data, size, bitsPerPixel, ref, &imageData, &compressed)) return ref;
    if (ref.status != 0) return ref;
    // 32-bit (floating point) samples are refused after the palette is set;
    // tests cover that order, this model leaves it to the implementation.
    if (depth == 32) return ref;

    const uint32_t bytesPerPixel = static_cast<uint32_t>(bitsPerPixel + 7) / 8 + (cmyk ? 1 : 0);
    const bool twoByte = bytesPerPixel == 2;
    const uint32_t placed = twoByte ? 1 : std::min<uint32_t>(static_cast<uint32_t>(channels), bytesPerPixel);
    const uint64_t rowBytes64 = (static_cast<uint64_t>(depth) * fileWidth + 7) / 8;
    const uint64_t rowBuffer = cmyk ? (static_cast<uint64_t>(width) * depth * channels + 7) / 8
                                    : static_cast<uint64_t>(bytesPerLine);
    if (rowBytes64 > maxRowBytes || rowBuffer > maxRowBytes) return ref;
    // Rows of no bytes bound no loop: whether they are delivered or refused is
    // the implementation's choice.
    if (rowBytes64 == 0 && height > 0) return ref;
    const auto rowBytes = static_cast<uint32_t>(rowBytes64);
    // Every placed byte must land inside the row buffer; otherwise the
    // implementation may refuse or clip.
    const uint64_t reach = twoByte ? rowBytes : (rowBytes == 0 ? 0 : (rowBytes - 1) * uint64_t{bytesPerPixel} + placed);
    if (reach > rowBuffer) return ref;
    if (cmyk && (static_cast<uint64_t>(width) * (channels == 5 ? 5 : 4) > rowBuffer)) return ref;
    ref.comparable = true;

    // One row buffer serves every row: bytes no channel writes keep what they
    // held. What it held before the first row, and what lies behind converted
    // CMYK pixels, the rules do not fix.
    std::vector<uint8_t> row(rowBuffer);
    std::vector<bool> fixed(rowBuffer);
    auto finish = [&]() {
        if (!cmyk) return;
        const bool fifth = channels == 5;
        const uint32_t in = fifth ? 5 : 4, outBytes = fifth ? 4 : 3;
        // Front to back, as the conversion runs in place.
        for (int32_t i = 0; i < width; ++i) {
            const size_t from = static_cast<size_t>(i) * in, to = static_cast<size_t>(i) * outBytes;
            const uint8_t c = row[from], m = row[from + 1], yy = row[from + 2], k = row[from + 3];
            const bool known = fixed[from] && fixed[from + 1] && fixed[from + 2] && fixed[from + 3];
            const uint8_t extra = fifth ? row[from + 4] : 0;
            const bool extraKnown = fifth && fixed[from + 4];
            const uint8_t ink[3] = {c, m, yy};
            for (int n = 0; n < 3; ++n) {
                int v = ink[n] + k - 255;
                row[to + n] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                fixed[to + n] = known;
            }
            if (fifth) {
                row[to + 3] = extra;
                fixed[to + 3] = extraKnown;
            }
        }
        std::fill(fixed.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(width) * outBytes), fixed.end(), false);
    };
    auto deliver = [&]() {
        finish();
        ref.rows.push_back(ReferenceRow{row, fixed});
    };
    auto place = [&](const std::vector<uint8_t> &channelRow, uint32_t c) {
        for (uint32_t i = 0; i < rowBytes; ++i) {
            size_t to = twoByte ? i : static_cast<size_t>(i) * bytesPerPixel + c;
            row[to] = channelRow[i];
            fixed[to] = true;
        }
    };

    std::vector<uint8_t> channelRow;
    if (!compressed) {
        for (int32_t y = 0; y < height; ++y) {
            for (uint32_t c = 0; c < placed; ++c) {
                uint64_t from = imageData + (static_cast<uint64_t>(c) * fileHeight + static_cast<uint32_t>(y)) * rowBytes;
                if (!file.has(from, rowBytes)) {
                    ref.status = FLT_READ_FAILED;
                    return ref;
                }
                channelRow.assign(data + from, data + from + rowBytes);
                place(channelRow, c);
            }
            deliver();
        }
        ref.status = FLT_SUCCESS;
        return ref;
    }

    std::vector<uint64_t> countCursor(static_cast<size_t>(channels)), dataCursor(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) countCursor[c] = imageData + 2ull * fileHeight * c;
    dataCursor[0] = imageData + 2ull * fileHeight * static_cast<uint64_t>(storedChannels);
    for (int c = 1; c < channels; ++c) {
        uint64_t sum = 0;
        for (uint32_t y = 0; y < fileHeight; ++y) {
            uint64_t p = countCursor[c - 1] + 2ull * y;
            if (!file.has(p, 2)) {
                ref.status = FLT_READ_FAILED;
                return ref;
            }
            sum += file.be16(p);
        }
        dataCursor[c] = dataCursor[c - 1] + sum;
    }
    for (int32_t y = 0; y < height; ++y) {
        for (uint32_t c = 0; c < placed; ++c) {
            if (!file.has(countCursor[c], 2)) {
                ref.status = FLT_READ_FAILED;
                return ref;
            }
            const uint32_t n = file.be16(countCursor[c]);
            countCursor[c] += 2;
            // A count beyond twice the row cannot come from a sound writer: the
            // implementation may refuse it or read what it can hold.
            if (n > 2ull * rowBytes) {
                ref.ambiguousAt = y;
                return ref;
            }
            if (!file.has(dataCursor[c], n)) {
                ref.status = FLT_READ_FAILED;
                return ref;
            }
            // A row whose bytes run out before it is complete is a short read.
            if (unpackRow(file, dataCursor[c], n, channelRow, rowBytes) != Unpacked::Complete) {
                ref.status = FLT_READ_FAILED;
                return ref;
            }
            dataCursor[c] += n;
            place(channelRow, c);
        }
        deliver();
    }
    ref.status = FLT_SUCCESS;
    return ref;
}

}  // namespace psdfuzz
