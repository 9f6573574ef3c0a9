/*
 * Converts single characters between Mac Roman, Unicode code points and UTF-8, without allocating
 * or keeping state. Code points are the common form: a caller decodes UTF-8 one code point at a
 * time and re-encodes each as it needs. Bad input never stops a conversion; it becomes U+FFFD on
 * the Unicode side and '?' on the Mac Roman side.
 */
#include "psd/text_encoding.h"

namespace {

// Bytes 0x80 to 0xFF; below them Mac Roman is ASCII.
constexpr uint16_t MAC_ROMAN_HIGH[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

}  // namespace

// Byte 0x8E, for example, reads table entry 14, which is U+00E9.
uint32_t psdMacRomanCodePoint(uint8_t byte) { return byte < 0x80 ? byte : MAC_ROMAN_HIGH[byte - 0x80]; }

// Searches the same table backwards, so U+00E9 returns to 0x8E. U+FFFD is not in the table, so
// malformed UTF-8 ends up as '?'.
uint8_t psdMacRomanByte(uint32_t codePoint) {
    if (codePoint < 0x80) return static_cast<uint8_t>(codePoint);
    for (uint32_t i = 0; i < 128; ++i) {
        if (MAC_ROMAN_HIGH[i] == codePoint) return static_cast<uint8_t>(0x80 + i);
    }
    return '?';
}

// The caller provides room for up to 4 bytes; no terminator is added.
uint32_t psdPutUtf8(uint32_t codePoint, char *out) {
    auto *bytes = reinterpret_cast<unsigned char *>(out);
    // Surrogates and values past U+10FFFF have no UTF-8 form, so they are written as the three
    // bytes of U+FFFD.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = UNICODE_REPLACEMENT;
    if (codePoint < 0x80) {
        bytes[0] = static_cast<unsigned char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        // U+00E9 splits into 3 and 0x29, giving the bytes C3 A9.
        bytes[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
    bytes[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// *at must be below length, as the lead byte is read unchecked. Every path moves *at by at least
// one, so a loop over the text always ends.
uint32_t psdNextUtf8(const uint8_t *text, size_t length, size_t *at) {
    const uint8_t lead = text[*at];
    uint32_t follow = 0, codePoint = 0, least = 0;
    if (lead < 0x80) {
        ++*at;
        return lead;
    }
    // C0 and C1 could only begin overlong forms, so they fall through to the replacement. `least`
    // is the smallest value that needs this sequence length.
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1, codePoint = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2, codePoint = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3, codePoint = lead & 0x07, least = 0x10000;
    } else {
        ++*at;
        return UNICODE_REPLACEMENT;
    }
    // The remainder counts the lead byte too, so it must exceed `follow`: two bytes left are too
    // few for a three-byte sequence.
    if (length - *at <= follow) {
        ++*at;
        return UNICODE_REPLACEMENT;
    }
    for (uint32_t k = 1; k <= follow; ++k) {
        const uint8_t next = text[*at + k];
        // Moving past the lead alone lets the offending byte be decoded afresh: C3 41 gives
        // U+FFFD, then 'A'.
        if ((next & 0xC0) != 0x80) {
            ++*at;
            return UNICODE_REPLACEMENT;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        // The continuation bytes are then met as leads and replaced one by one, so E0 80 80 yields
        // three U+FFFD.
        ++*at;
        return UNICODE_REPLACEMENT;
    }
    *at += follow + 1;
    return codePoint;
}
