// Layer names: UTF-8 for the host, Mac Roman in a record's own name field and
// UTF-16 big-endian in its Unicode name block.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t UNICODE_REPLACEMENT = 0xFFFD;

// The code point a Mac Roman byte stands for.
uint32_t psdMacRomanCodePoint(uint8_t byte);

// The Mac Roman byte for a code point, or '?' when Mac Roman has none.
uint8_t psdMacRomanByte(uint32_t codePoint);

// Writes codePoint as UTF-8 (at most 4 bytes) and returns the bytes written.
uint32_t psdPutUtf8(uint32_t codePoint, char *out);

// Decodes the code point at text[*at] and moves *at past it. A byte that
// does not begin a well-formed sequence gives U+FFFD and moves one byte.
uint32_t psdNextUtf8(const uint8_t *text, size_t length, size_t *at);
