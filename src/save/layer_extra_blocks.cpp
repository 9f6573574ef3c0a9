/*
 * Sizes and writes the variable end of a layer record: the name field, then the optional Unicode
 * name and section divider blocks. layerExtraTailSize supplies the length announced earlier in the
 * record, and putLayerExtraTail later produces the bytes; both draw on the same helpers, and a
 * change to one must be matched in the other. Output is gathered in a RecordSink, whose status
 * holds the first write failure, so callers can check once after the final flush.
 */
#include "save/layer_extra_blocks.h"

#include <cstring>

#include "filter/host_io.h"
#include "psd/big_endian.h"
#include "psd/text_encoding.h"
#include "save/layer_record_writer.h"

namespace {

// The length prefix is a single byte.
constexpr uint32_t PASCAL_NAME_MAX = 255;
constexpr uint32_t BLOCK_HEAD_SIZE = 12;  // signature, key, length
constexpr uint32_t DIVIDER_WITH_KEY = 12; // kind, signature, blend key
constexpr uint32_t DIVIDER_KIND_ONLY = 4;

// Works in 64 bits so that a long name cannot wrap the sum: 5 becomes 8, and 8 stays 8.
uint64_t roundUp4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

size_t nameBytes(const LayerExtra &extra) { return std::strlen(extra.name); }

// The record's own name: each character in Mac Roman ('?' where it has none),
// at most 255 of them. ASCII stays as it is.
uint32_t pascalName(const LayerExtra &extra, uint8_t out[PASCAL_NAME_MAX]) {
    const auto *text = reinterpret_cast<const uint8_t *>(extra.name);
    const size_t length = nameBytes(extra);
    uint32_t count = 0;
    for (size_t at = 0; at < length && count < PASCAL_NAME_MAX;) out[count++] = psdMacRomanByte(psdNextUtf8(text, length, &at));
    return count;
}

// Code points from 0x10000 up take a surrogate pair, hence 2. The test must match the branch in
// putUnicodeName, or the announced count would differ from the units written.
uint64_t utf16Units(const LayerExtra &extra) {
    const auto *text = reinterpret_cast<const uint8_t *>(extra.name);
    const size_t length = nameBytes(extra);
    uint64_t units = 0;
    for (size_t at = 0; at < length;) units += psdNextUtf8(text, length, &at) >= 0x10000 ? 2 : 1;
    return units;
}

// The key is four bytes without a terminator, so it is compared by size; one non-zero byte is
// enough to count as a key.
bool hasKey(const LayerExtra &extra) {
    static const char none[4] = {0, 0, 0, 0};
    return std::memcmp(extra.sectionBlendKey, none, 4) != 0;
}

// Zero means no block at all. A group end without a key carries its kind alone; the other markers
// have the long form even without a key.
uint32_t dividerLength(const LayerExtra &extra) {
    if (extra.sectionKind == FLT_SECTION_LAYER) return 0;
    if (extra.sectionKind == FLT_SECTION_GROUP_END && !hasKey(extra)) return DIVIDER_KIND_ONLY;
    return DIVIDER_WITH_KEY;
}

// `length` covers the data after these 12 bytes, not the head itself.
void putBlockHead(RecordSink &sink, const char key[4], uint32_t length) {
    uint8_t head[BLOCK_HEAD_SIZE];
    std::memcpy(head, "8BIM", 4);
    std::memcpy(head + 4, key, 4);
    psdPut32(head + 8, length);
    putRecordBytes(sink, head, sizeof head);
}

// `count` must not exceed 4; padding to a multiple of 4 needs at most 3.
void putZeros(RecordSink &sink, uint32_t count) {
    const uint8_t zeros[4] = {0, 0, 0, 0};
    putRecordBytes(sink, zeros, count);
}

// The Unicode name block: unit count, the units big-endian, zeros to 4 bytes.
void putUnicodeName(RecordSink &sink, const LayerExtra &extra) {
    // For "abc" there are 3 units: 4 + 6 is 10, rounded to a length of 12 with two zeros at the
    // end. The padding is part of the block length but not of the unit count.
    const uint64_t units = utf16Units(extra);
    const uint32_t length = static_cast<uint32_t>(roundUp4(4 + 2 * units));
    putBlockHead(sink, "luni", length);
    uint8_t word[4];
    psdPut32(word, static_cast<uint32_t>(units));
    putRecordBytes(sink, word, 4);
    const auto *text = reinterpret_cast<const uint8_t *>(extra.name);
    const size_t bytes = nameBytes(extra);
    for (size_t at = 0; at < bytes;) {
        uint32_t codePoint = psdNextUtf8(text, bytes, &at);
        uint8_t pair[4];
        if (codePoint >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into the pair D83D DE00.
            codePoint -= 0x10000;
            psdPut16(pair, 0xD800 + (codePoint >> 10));
            psdPut16(pair + 2, 0xDC00 + (codePoint & 0x3FF));
            putRecordBytes(sink, pair, 4);
        } else {
            psdPut16(pair, codePoint);
            putRecordBytes(sink, pair, 2);
        }
    }
    putZeros(sink, static_cast<uint32_t>(length - 4 - 2 * units));
}

}  // namespace

void putRecordBytes(RecordSink &sink, const void *bytes, uint32_t count) {
    const auto *from = static_cast<const uint8_t *>(bytes);
    while (count > 0 && sink.status == FLT_SUCCESS) {
        // A full buffer is flushed only when more bytes arrive, so the last piece stays in the
        // sink until the caller flushes it.
        if (sink.used == sizeof sink.bytes) flushRecordSink(sink);
        uint32_t n = static_cast<uint32_t>(sizeof sink.bytes) - sink.used;
        if (n > count) n = count;
        std::memcpy(sink.bytes + sink.used, from, n);
        sink.used += n;
        from += n;
        count -= n;
    }
}

void flushRecordSink(RecordSink &sink) {
    if (sink.status == FLT_SUCCESS && sink.used != 0) sink.status = writeExact(sink.file, sink.bytes, sink.used);
    // Emptied even after a failure, so putRecordBytes still finds room for the copy it makes
    // before its loop sees the status.
    sink.used = 0;
}

int32_t checkLayerExtra(const LayerExtra &extra) {
    return extra.sectionKind <= FLT_SECTION_GROUP_END ? FLT_SUCCESS : FLT_INVALID_PARAMETER;
}

// A layer named "abc" takes 4 bytes for the name field and 12 + 12 for the Unicode block, 28 in
// all; a long divider adds 24.
int64_t layerExtraTailSize(const LayerExtra *extra) {
    if (extra == nullptr) return LAYER_NAME_FIELD_SIZE;
    int64_t size = 0;
    if (extra->name == nullptr) {
        size += LAYER_NAME_FIELD_SIZE;
    } else {
        uint8_t pascal[PASCAL_NAME_MAX];
        // Only the count matters here; the converted name is discarded.
        size += static_cast<int64_t>(roundUp4(1 + pascalName(*extra, pascal)));
        size += BLOCK_HEAD_SIZE + static_cast<int64_t>(roundUp4(4 + 2 * utf16Units(*extra)));
    }
    const uint32_t divider = dividerLength(*extra);
    if (divider != 0) size += BLOCK_HEAD_SIZE + divider;
    return size;
}

void putLayerExtraTail(RecordSink &sink, const LayerExtra &extra, int32_t index) {
    if (extra.name == nullptr) {
        uint8_t generated[LAYER_NAME_FIELD_SIZE];
        layerNameField(index, generated);
        putRecordBytes(sink, generated, sizeof generated);
    } else {
        uint8_t field[1 + PASCAL_NAME_MAX];
        const uint32_t length = pascalName(extra, field + 1);
        field[0] = static_cast<uint8_t>(length);
        putRecordBytes(sink, field, 1 + length);
        putZeros(sink, static_cast<uint32_t>(roundUp4(1 + length) - (1 + length)));
        putUnicodeName(sink, extra);
    }
    const uint32_t divider = dividerLength(extra);
    if (divider == 0) return;
    putBlockHead(sink, "lsct", divider);
    uint8_t body[DIVIDER_WITH_KEY];
    psdPut32(body, extra.sectionKind);
    std::memcpy(body + 4, "8BIM", 4);
    // A marker without a key of its own gets "pass". For the short form these bytes are built too
    // but not written, since `divider` is then 4.
    std::memcpy(body + 8, hasKey(extra) ? extra.sectionBlendKey : "pass", 4);
    putRecordBytes(sink, body, divider);
}
