/*
 * Plays the host side of a save in memory: it makes test images and serves them through three
 * static callbacks. request() puts the callbacks and the fake's own address into a SaveRequest;
 * the driver then begins the conversion, asks for rows one at a time and ends it. Each callback
 * finds its fake again from the main bitmap's address, checks its arguments against what was
 * handed out and records the call for the test to read. The buffers belong to the fake, so it and
 * the image it refers to must outlive the save.
 */
#include "conversion_fake.h"

#include <algorithm>
#include <cstring>

#include "host/host_ledger.h"

namespace savetest {

// Gives the unpadded size; rounding to 4 bytes is left to the constructor. At 1 bit a width of 9
// takes (9 + 7) / 8 = 2 bytes, at 24 bits it takes 27. A negative width counts as 0.
uint32_t convertedRowBytes(int32_t width, int32_t bitsPerPixel) {
    const auto w = static_cast<uint32_t>(width < 0 ? 0 : width);
    if (bitsPerPixel == 1) return (w + 7) / 8;
    return bitsPerPixel == 24 ? 3 * w : w;
}

FakeImage makeImage(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t seed) {
    FakeImage image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bitsPerPixel;
    image.mainBitsPerPixel = bitsPerPixel;
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        // Unsigned wrap-around is intended, so the same seed gives the same image everywhere. The
        // top byte is used because the low bits of such a generator repeat quickly.
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    };
    for (int32_t r = 0; r < height; ++r) {
        Bytes row(image.rowBytes());
        for (size_t i = 0; i < row.size();) {
            const uint8_t kind = next();
            // Each stretch is 1 to 40 bytes long, cut at the row's end so that the writes below
            // stay inside the row.
            const size_t length = std::min<size_t>(row.size() - i, 1 + next() % 40);
            const uint8_t value = next();
            // A kind below 96, 3 in 8 of the possible values, repeats one byte over the stretch;
            // otherwise each byte is drawn anew. Packed rows thus mix runs and literals.
            for (size_t k = 0; k < length; ++k) row[i + k] = kind < 96 ? value : next();
            i += length;
        }
        image.rows.push_back(row);
    }
    return image;
}

// The image is held by reference and must outlive the fake, while the behaviour is copied.
FakeConversion::FakeConversion(const FakeImage &image, const FakeBehaviour &behaviour)
    : image_(image), behaviour_(behaviour) {
    main_.owner = this;
    main_.bitmap.width = image.width;
    main_.bitmap.height = image.height;
    main_.bitmap.bitsPerPixel = image.mainBitsPerPixel;
    main_.bitmap.orientation = image.orientation;

    converted_.width = behaviour.convertedWidth.value_or(image.width);
    converted_.height = behaviour.convertedHeight.value_or(image.height);
    converted_.bitsPerPixel = image.bitsPerPixel;
    // Rounds the row up to a multiple of 4: a 10-byte row gives 13 / 4 * 4 = 12.
    const auto padded = static_cast<int32_t>((image.rowBytes() + 3) / 4 * 4);
    converted_.bytesPerLine = behaviour.bytesPerLine.value_or(padded);
    // A negative claim still gets a real buffer, of one row.
    bytesPerLine_ = converted_.bytesPerLine >= 0 ? static_cast<uint32_t>(converted_.bytesPerLine) : image.rowBytes();
    converted_.xResolution = image.xResolution;
    converted_.yResolution = image.yResolution;
    for (int i = 0; i < 256; ++i) {
        uint8_t *entry = converted_.palette + 4 * i;
        // Without the grey ramp the levels fall from 255 to 128 in pairs, so the palette cannot be
        // taken for a grey one.
        const uint8_t level = image.grayPalette ? static_cast<uint8_t>(i) : static_cast<uint8_t>(255 - i / 2);
        entry[0] = entry[1] = entry[2] = level;
        entry[3] = 0;
    }
    converted_.colorCount = 256;
    // At least one byte is allocated, so even a zero line size gives a buffer of its own.
    rowBuffer_ = std::make_unique<uint8_t[]>(bytesPerLine_ == 0 ? 1 : bytesPerLine_);
    for (size_t i = 0; i < image.colors.size() && i < 256; ++i) {
        // Entries follow an 8-byte start and take 4 bytes each, in blue, green, red order: entry 2
        // begins at byte 16. Colours past the 256th are ignored.
        uint8_t *entry = palette_.data() + 8 + 4 * i;
        entry[0] = image.colors[i][2];
        entry[1] = image.colors[i][1];
        entry[2] = image.colors[i][0];
    }
}

SaveRequest FakeConversion::request(const char *fileName, std::optional<int32_t> bitsPerPixel) {
    SaveRequest request{};
    request.FileName = fileName;
    request.Bitmap = &main_.bitmap;
    request.BitsPerPixel = bitsPerPixel.value_or(image_.bitsPerPixel);
    request.Flags = 0x21;  // host bits of its own, which must survive
    request.CallbackData1 = reinterpret_cast<FltHostValue>(this);
    request.CallbackData2 = FAKE_DATA2;
    request.BeginConversion = &FakeConversion::begin;
    request.EndConversion = &FakeConversion::end;
    request.GetConvertedRow = &FakeConversion::getRow;
    return request;
}

// The cast holds because the bitmap is the first member of MainRecord. It works only for the
// bitmap address that request() hands out, not for a copy of the bitmap.
FakeConversion *FakeConversion::owner(HostBitmap *bitmap) { return reinterpret_cast<MainRecord *>(bitmap)->owner; }

int32_t FLT_CALL FakeConversion::begin(HostBitmap *bitmap, HostBitmap **converted, int32_t bitsPerPixel,
                                       uint32_t *flags, uint8_t **rowBuffer, int32_t rowCount, FltHostValue data1,
                                       FltHostValue data2, uint8_t **palette) {
    FakeConversion &fake = *owner(bitmap);
    ++fake.begins;
    fake.flagsAddress_ = flags;
    fake.flagsAtBegin = *flags;
    if (data1 != reinterpret_cast<FltHostValue>(&fake) || rowCount != 1 || data2 != FAKE_DATA2 || bitsPerPixel != fake.image_.bitsPerPixel)
        ++fake.wrongArguments;
    // A result below 1 returns before the outputs are touched. end() then expects null pointers,
    // so the driver must have cleared its own variables before the call.
    if (fake.behaviour_.beginResult < 1) return fake.behaviour_.beginResult;
    *converted = fake.behaviour_.nullConverted ? nullptr : &fake.converted_;
    *rowBuffer = fake.behaviour_.nullRowBuffer ? nullptr : fake.rowBuffer_.get();
    *palette = fake.behaviour_.nullPalette ? nullptr : fake.palette_.data();
    return fake.behaviour_.beginResult;
}

int32_t FLT_CALL FakeConversion::getRow(HostBitmap *bitmap, HostBitmap *converted, uint8_t *rowBuffer, int32_t row,
                                        int32_t rowCount, uint32_t flags, FltHostValue data1, FltHostValue data2,
                                        uint8_t *palette) {
    FakeConversion &fake = *owner(bitmap);
    fake.rowsAsked.push_back(row);
    fake.flagsSeen.push_back(flags);
    if (data1 != reinterpret_cast<FltHostValue>(&fake) || converted != &fake.converted_ || rowBuffer != fake.rowBuffer_.get() ||
        palette != (fake.behaviour_.nullPalette ? nullptr : fake.palette_.data()) || rowCount != 1 ||
        data2 != FAKE_DATA2)
        ++fake.wrongArguments;
    // The row was already added to rowsAsked, so the size is this call's 1-based number, and a
    // failRowCall of 0 matches no call.
    if (fake.behaviour_.failRowCall == fake.rowsAsked.size()) return fake.behaviour_.failRowResult;
    if (row < 0 || row >= fake.image_.height) {
        ++fake.wrongArguments;
        return 0;
    }
    // Whatever the driver left in the buffer is overwritten, up to bytesPerLine.
    if (fake.bytesPerLine_ > 0) std::memset(rowBuffer, 0xCD, fake.bytesPerLine_);
    const Bytes &stored = fake.image_.rows[static_cast<size_t>(row)];
    // A claimed line shorter than the row cuts the row. A longer one leaves filler after it: 9
    // stored bytes in a 12-byte line end in three 0xCD bytes.
    const size_t copied = std::min<size_t>(stored.size(), fake.bytesPerLine_);
    if (copied > 0) std::memcpy(rowBuffer, stored.data(), copied);
    return 1;
}

int32_t FLT_CALL FakeConversion::end(HostBitmap *bitmap, HostBitmap **converted, uint32_t *flags,
                                     uint8_t **rowBuffer, uint8_t **palette) {
    FakeConversion &self = *owner(bitmap);
    ++self.ends;
    if (self.begins == 0) self.endedBeforeBegin = true;
    if (converted == nullptr || rowBuffer == nullptr || palette == nullptr || flags != self.flagsAddress_)
        ++self.wrongArguments;
    else if (*converted != (self.behaviour_.nullConverted || self.behaviour_.beginResult < 1 ? nullptr : &self.converted_) ||
             *rowBuffer != (self.behaviour_.nullRowBuffer || self.behaviour_.beginResult < 1 ? nullptr : self.rowBuffer_.get()))
        ++self.wrongArguments;
    // Read during the call, because this is the only moment that shows whether the driver closed
    // its file before ending the conversion.
    HostLedger ledger{};
    hostLedgerRead(&ledger);
    self.filesOpenAtEnd = ledger.openFiles;
    if (converted != nullptr) *converted = nullptr;
    if (rowBuffer != nullptr) *rowBuffer = nullptr;
    if (palette != nullptr) *palette = nullptr;
    return 1;
}

}  // namespace savetest
