/*
 * Plays the host's side of a save: it hands out one converted row at a time and aborts through
 * fail when the saver breaks the callback protocol. request fills a SaveRequest whose
 * CallbackData1 leads begin and getRow back to the object, while end, given no such value, finds
 * it through activeHost. begin allocates the row and palette buffers, getRow fills the row, end
 * frees both, and the destructor compares the counts. One host per thread may live at a time.
 */
#include "conversion_host.h"

#include <cstring>

#include "fuzz_harness.h"
#include "host/host_kernel.h"

namespace psdfuzz {

// The host of the save under way (one at a time per thread).
static thread_local ConversionHost *activeHost = nullptr;

size_t MemoryImage::rowBytes() const {
    // A negative width counts as 0. Rows are packed without padding: 17 pixels take 3 bytes at 1
    // bit and 51 at 24.
    size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    return bitsPerPixel == 1 ? (w + 7) / 8 : w * static_cast<size_t>(bitsPerPixel / 8);
}

std::array<uint8_t, 3> MemoryImage::color(int i) const {
    const uint8_t *entry = paletteBlock.data() + 8 + 4 * i;
    return {entry[2], entry[1], entry[0]};
}

// Keeps a reference, so the image must outlive the host. main_ gets the claimed depth,
// mainBitsPerPixel, which may differ from that of the stored rows.
ConversionHost::ConversionHost(const MemoryImage &image) : image_(image) {
    hostBitmapInit(&main_, image.width, image.height, image.mainBitsPerPixel);
    main_.orientation = image.orientation;
    activeHost = this;
}

ConversionHost::~ConversionHost() {
    activeHost = nullptr;
    if (begins != ends) fail("BeginConversion called %d times, EndConversion %d", begins, ends);
}

SaveRequest ConversionHost::request(const char *fileName, int32_t bitsPerPixel) {
    SaveRequest request{};
    request.FileName = fileName;
    request.Bitmap = &main_;
    request.BitsPerPixel = bitsPerPixel;
    request.CallbackData1 = reinterpret_cast<FltHostValue>(this);
    request.CallbackData2 = 0x5A5A;
    request.BeginConversion = begin;
    request.GetConvertedRow = getRow;
    request.EndConversion = end;
    return request;
}

int32_t FLT_CALL ConversionHost::begin(HostBitmap *bitmap, HostBitmap **converted, int32_t bitsPerPixel,
                                       uint32_t *, uint8_t **rowBuffer, int32_t rowCount, FltHostValue data1,
                                       FltHostValue data2, uint8_t **palette) {
    auto &host = *reinterpret_cast<ConversionHost *>(data1);
    // Counted before the depth test, so a refused BeginConversion also needs its EndConversion to
    // satisfy the destructor.
    ++host.begins;
    if (bitmap != &host.main_ || rowCount != 1 || data2 != 0x5A5A) fail("BeginConversion got foreign arguments");
    // This host holds its image at one depth only.
    if (bitsPerPixel != host.image_.bitsPerPixel) return -1;
    HostBitmap &out = host.converted_;
    hostBitmapInit(&out, host.image_.width, host.image_.height, bitsPerPixel);
    out.xResolution = host.image_.xResolution;
    out.yResolution = host.image_.yResolution;
    if (bitsPerPixel == 8) {
        if (host.image_.grayPalette) {
            hostBitmapGrayPalette(&out);
        } else {
            hostBitmapPutColors(&out, host.image_.paletteBlock.data() + 8, 256);
        }
    }
    // Takes bytesPerLine, not rowBytes(): the saver sees lines as the bitmap lays them out,
    // padding included.
    host.rowBufferBytes_ = out.bytesPerLine > 0 ? static_cast<size_t>(out.bytesPerLine) : 0;
    // Exactly one row, so that any access past it is caught.
    host.rowBuffer_.reset(new uint8_t[host.rowBufferBytes_ ? host.rowBufferBytes_ : 1]);
    // A copy, because the saver receives a writable pointer and the image is const.
    host.palette_.reset(new uint8_t[host.image_.paletteBlock.size()]);
    std::memcpy(host.palette_.get(), host.image_.paletteBlock.data(), host.image_.paletteBlock.size());
    *converted = &out;
    *rowBuffer = host.rowBuffer_.get();
    *palette = host.palette_.get();
    return 1;
}

int32_t FLT_CALL ConversionHost::getRow(HostBitmap *bitmap, HostBitmap *converted, uint8_t *rowBuffer, int32_t row,
                                        int32_t rowCount, uint32_t, FltHostValue data1, FltHostValue data2,
                                        uint8_t *palette) {
    auto &host = *reinterpret_cast<ConversionHost *>(data1);
    if (bitmap != &host.main_ || converted != &host.converted_ || rowBuffer != host.rowBuffer_.get() ||
        palette != host.palette_.get() || rowCount != 1 || data2 != 0x5A5A)
        fail("GetConvertedRow got foreign arguments");
    if (row < 0 || row >= host.image_.height) fail("GetConvertedRow asked for row %d of %d", row, host.image_.height);
    ++host.rowsAsked;
    size_t n = host.image_.rowBytes();
    // Comes before the copy and the fill: a longer row would overrun the buffer and make
    // rowBufferBytes_ - n wrap.
    if (n > host.rowBufferBytes_) fail("row of %zu bytes in a buffer of %zu", n, host.rowBufferBytes_);
    if (n) std::memcpy(rowBuffer, host.image_.row(row), n);
    // Padding the saver must not pack.
    std::memset(rowBuffer + n, 0xA5, host.rowBufferBytes_ - n);
    return 1;
}

int32_t FLT_CALL ConversionHost::end(HostBitmap *bitmap, HostBitmap **, uint32_t *, uint8_t **rowBuffer,
                                     uint8_t **palette) {
    // EndConversion carries no host data: the main bitmap names the host.
    ConversionHost *host = activeHost;
    if (!host || bitmap != &host->main_) fail("EndConversion for a bitmap no host began");
    ++host->ends;
    // Freed here rather than with the host, so a saver that still uses a pointer after
    // EndConversion touches freed memory, which a sanitizer reports.
    host->rowBuffer_.reset();
    host->palette_.reset();
    *rowBuffer = nullptr;
    *palette = nullptr;
    return 1;
}

}  // namespace psdfuzz
