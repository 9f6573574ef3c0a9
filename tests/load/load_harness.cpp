/*
 * Plays the host for fltLoad and works out independently which rows a load should deliver.
 * loadRequest ties a path, a bitmap description and a RowLog together, and fltLoad then hands its
 * rows to logRow, which finds the log again through the user data. patternPlanes makes the channel
 * data that goes into a spec, and expectedRows turns the same spec into host rows, to be compared
 * with what rowBytes takes from the log. Both sides rely on paddedRowBytes for the row size.
 */
#include "load_harness.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace loadtest {

// Seven pixels of 24 bits are 168 bits; (168 + 31) / 32 is 6 words, so 24 bytes. The product is
// taken in 64 bits because width times depth can exceed 32, but the result must still fit int32_t.
int32_t paddedRowBytes(int32_t width, int32_t bitsPerPixel) {
    return static_cast<int32_t>(((static_cast<int64_t>(width) * bitsPerPixel + 31) / 32) * 4);
}

HostBitmap describedBitmap(int32_t width, int32_t height, int32_t bitsPerPixel) {
    return describedBitmap(width, height, bitsPerPixel, paddedRowBytes(width, bitsPerPixel));
}

HostBitmap describedBitmap(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t bytesPerLine) {
    HostBitmap bitmap{};
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = bitsPerPixel;
    bitmap.bytesPerLine = bytesPerLine;
    return bitmap;
}

int32_t FLT_CALL logRow(FltHostValue hostContext, HostBitmap *bitmap, const uint8_t *row, int32_t flags,
                        int32_t rowIndex, int32_t rowCount, FltHostValue userData) {
    auto &log = *reinterpret_cast<RowLog *>(userData);
    if (hostContext != kHostContext || bitmap != log.expectedBitmap || rowCount != 1) log.wrongArguments = true;
    // A zero or negative bytesPerLine logs an empty row; cast directly, a negative one would
    // become a huge length.
    size_t length = bitmap->bytesPerLine > 0 ? static_cast<size_t>(bitmap->bytesPerLine) : 0;
    // The row is logged before any refusal, so a refused row is in the log too.
    log.rows.push_back({Bytes(row, row + length), flags, rowIndex});
    return rowIndex == log.refuseAt ? log.refusal : FLT_SUCCESS;
}

LoadRequest loadRequest(const std::string &path, HostBitmap &bitmap, RowLog &log) {
    LoadRequest request{};
    // The request only borrows path, bitmap and log, so all three must outlive its use.
    request.FileName = path.c_str();
    request.Bitmap = &bitmap;
    request.RowCallback = logRow;
    request.UserData = reinterpret_cast<FltHostValue>(&log);
    request.HostContext = kHostContext;
    log.expectedBitmap = &bitmap;
    return request;
}

LoadOutcome loadFile(const Bytes &file, HostBitmap &bitmap) {
    psdtest::TempFile temp(file);
    LoadOutcome outcome;
    LoadRequest request = loadRequest(temp.path(), bitmap, outcome.log);
    outcome.status = fltLoad(&request);
    return outcome;
}

std::vector<Bytes> patternPlanes(const psdtest::PsdSpec &spec, int stored) {
    size_t rowBytes = psdtest::channelRowBytes(spec);
    std::vector<Bytes> planes;
    for (int c = 0; c < stored; ++c) {
        Bytes plane(rowBytes * spec.height);
        for (uint32_t y = 0; y < spec.height; ++y) {
            for (size_t i = 0; i < rowBytes; ++i) {
                // Stretches of one value (runs) between stretches of changing ones.
                bool run = ((i / 7) + y + c) % 3 == 0;
                // In row 0 of plane 0, bytes 0 to 6 are all 3, then byte 7 is 49 + 5 = 54 and byte
                // 8 is 64 + 5 = 69. Terms in y and c make rows and planes differ, so a mixed-up
                // one shows.
                uint32_t v = run ? 40u * c + 9u * y + 3u : (i * i + 31u * y + 77u * c + 5u) % 251u;
                plane[y * rowBytes + i] = static_cast<uint8_t>(v);
            }
        }
        planes.push_back(std::move(plane));
    }
    return planes;
}

// Stored CMYK is inverted, 255 meaning no ink. Ink 200 with black 100 gives 45; 100 with 100 gives
// -55, clamped to 0.
static uint8_t inkToLight(int ink, int black) { return static_cast<uint8_t>(std::clamp(ink + black - 255, 0, 255)); }

std::vector<Bytes> expectedRows(const psdtest::PsdSpec &spec, int32_t bitsPerPixel) {
    const size_t rowBytes = psdtest::channelRowBytes(spec);
    const bool cmyk = spec.mode == 4;
    const int kept = std::min<int>(spec.channels, cmyk ? 5 : 4);
    const int32_t bytesPerLine = paddedRowBytes(static_cast<int32_t>(spec.width), bitsPerPixel);
    auto sample = [&](int c, uint32_t y, size_t i) { return spec.planes[c][y * rowBytes + i]; };
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < spec.height; ++y) {
        // Starting from zeros settles the padding and any pixel byte that no channel fills.
        Bytes row(bytesPerLine, 0);
        if (cmyk) {
            // A fifth channel is copied unchanged as the fourth byte of each pixel; bitsPerPixel
            // must be 32 then, or the row is too short.
            const int out = kept == 5 ? 4 : 3;
            for (uint32_t x = 0; x < spec.width; ++x) {
                int k = sample(3, y, x);
                for (int c = 0; c < 3; ++c) row[x * out + c] = inkToLight(sample(c, y, x), k);
                if (kept == 5) row[x * out + 3] = sample(4, y, x);
            }
        } else if (bitsPerPixel == 16) {
            for (size_t i = 0; i < rowBytes; ++i) row[i] = sample(0, y, i);
        } else {
            const int stride = (bitsPerPixel + 7) / 8;
            // Channels beyond the pixel's bytes are dropped: four stored channels at 24 bits
            // deliver three. At 1 bit the stride is 1, so packed bytes are copied as they are.
            for (int c = 0; c < std::min(kept, stride); ++c)
                for (size_t i = 0; i < rowBytes; ++i) row[i * stride + c] = sample(c, y, i);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Bytes> rowBytes(const RowLog &log) {
    std::vector<Bytes> rows;
    for (const auto &r : log.rows) rows.push_back(r.bytes);
    return rows;
}

Bytes fixtureBytes(const std::string &relative) {
    const char *root = std::getenv("PSD_SOURCE_DIR");
    std::ifstream in(std::string(root != nullptr ? root : ".") + "/tests/fixtures/" + relative, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace loadtest
