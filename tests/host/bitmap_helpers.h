// Test-side pixel access for host bitmaps, through the row operations only.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_kernel.h"
#include "host/host_raii.hpp"

namespace hosttest {

// A bitmap with cleared storage; fails the test when the host refuses.
inline host::OwnedBitmap makeBitmap(int32_t width, int32_t height, int32_t bitsPerPixel) {
    host::OwnedBitmap bitmap;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    // After a refusal the caller therefore still receives the wrapper and the test runs on.
    EXPECT_EQ(bitmap.create(width, height, bitsPerPixel), HOST_OK) << width << "x" << height << "x" << bitsPerPixel;
    return bitmap;
}

// Reads a stored row from byte 0, padding included, so that the row can be put back unchanged. A
// row outside the bitmap fails the count check and comes back as zeros.
inline std::vector<uint8_t> getRow(const HostBitmap &bitmap, int32_t row) {
    std::vector<uint8_t> bytes(static_cast<size_t>(bitmap.bytesPerLine));
    EXPECT_EQ(hostBitmapGetRow(&bitmap, bytes.data(), row, 0, bitmap.bytesPerLine), bitmap.bytesPerLine);
    return bytes;
}

// A pixel as a number: index (1, 4, 8), grey (16), 0xRRGGBB (24), 0xRRGGBBAA (32).
inline uint32_t pixelIn(const std::vector<uint8_t> &row, int32_t x, int32_t depth) {
    switch (depth) {
    // The leftmost pixel sits in the top bit: x = 10 reads byte 1 shifted right by 5.
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1u;
    case 4: return x % 2 ? row[x / 2] & 15u : row[x / 2] >> 4;
    case 8: return row[x];
    case 16: return row[2 * x] << 8 | row[2 * x + 1];
    case 24: return row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2];
    // The first byte is widened before the shift by 24; as a plain int, a value of 0x80 or more
    // would run into the sign bit.
    default: return uint32_t{row[4 * x]} << 24 | row[4 * x + 1] << 16 | row[4 * x + 2] << 8 | row[4 * x + 3];
    }
}

// The inverse of pixelIn. Bits of v above the depth are dropped, and pixels that share the byte
// keep their values.
inline void setIn(std::vector<uint8_t> &row, int32_t x, int32_t depth, uint32_t v) {
    switch (depth) {
    case 1: row[x / 8] = static_cast<uint8_t>((row[x / 8] & ~(0x80 >> x % 8)) | (v & 1) << (7 - x % 8)); break;
    case 4:
        // Even columns use the high nibble: x = 4 replaces the top half of byte 2 and keeps the
        // pixel at x = 5.
        row[x / 2] = static_cast<uint8_t>(x % 2 ? (row[x / 2] & 0xF0) | (v & 15) : (row[x / 2] & 0x0F) | (v & 15) << 4);
        break;
    case 8: row[x] = static_cast<uint8_t>(v); break;
    case 16: row[2 * x] = static_cast<uint8_t>(v >> 8), row[2 * x + 1] = static_cast<uint8_t>(v); break;
    case 24:
        row[3 * x] = static_cast<uint8_t>(v >> 16), row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(v);
        break;
    default:
        for (int i = 0; i < 4; ++i) row[4 * x + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
        break;
    }
}

inline uint32_t pixel(const HostBitmap &bitmap, int32_t x, int32_t y) {
    return pixelIn(getRow(bitmap, y), x, bitmap.bitsPerPixel);
}

// Goes through a read of the whole row, since at 1 and 4 bits a pixel cannot be written without
// its neighbours.
inline void setPixel(HostBitmap &bitmap, int32_t x, int32_t y, uint32_t value) {
    std::vector<uint8_t> row = getRow(bitmap, y);
    setIn(row, x, bitmap.bitsPerPixel, value);
    EXPECT_EQ(hostBitmapPutRow(&bitmap, row.data(), y, 0, bitmap.bytesPerLine), bitmap.bytesPerLine);
}

// Every pixel set from a function of its position.
template <typename F> void paint(HostBitmap &bitmap, F valueAt) {
    for (int32_t y = 0; y < bitmap.height; ++y) {
        std::vector<uint8_t> row = getRow(bitmap, y);
        for (int32_t x = 0; x < bitmap.width; ++x) setIn(row, x, bitmap.bitsPerPixel, valueAt(x, y));
        EXPECT_EQ(hostBitmapPutRow(&bitmap, row.data(), y, 0, bitmap.bytesPerLine), bitmap.bytesPerLine);
    }
}

}  // namespace hosttest
