#include "psd/layer_extras.h"

#include <cstring>

#include "filter/host_io.h"
#include "psd/big_endian.h"
#include "psd/psd_layout.h"
#include "psd/text_encoding.h"

namespace {

// Reads the extra data front to back through a small buffer; nothing past its
// end is taken.
struct ExtraReader {
    int32_t file;
    uint64_t position;
    uint64_t end;
    uint64_t bufferStart;
    uint32_t bufferLength;
    int32_t failure;  // FLT_READ_FAILED once a host read or seek failed
    uint8_t buffer[512];
};

uint64_t remaining(const ExtraReader &reader) { return reader.end - reader.position; }

bool refill(ExtraReader &reader) {
    reader.bufferStart = reader.position;
    reader.bufferLength = 0;
    uint64_t want = remaining(reader);
    if (want > sizeof reader.buffer) want = sizeof reader.buffer;
    // The host's files end before 2 GiB: nothing is there to read.
    if (reader.position > INT32_MAX) return false;
    if (seekTo(reader.file, static_cast<uint32_t>(reader.position)) != static_cast<int32_t>(reader.position)) {
        reader.failure = FLT_READ_FAILED;
        return false;
    }
    const int32_t got = hostFileRead(reader.file, reader.buffer, static_cast<int32_t>(want));
    if (got < 0) {
        reader.failure = FLT_READ_FAILED;
        return false;
    }
    reader.bufferLength = static_cast<uint32_t>(got);
    return got > 0;
}

// False when the bytes lie past the extra data or the file ends first.
bool take(ExtraReader &reader, uint8_t *out, uint32_t count) {
    if (count > remaining(reader)) return false;
    while (count > 0) {
        const uint64_t bufferEnd = reader.bufferStart + reader.bufferLength;
        if (reader.position < reader.bufferStart || reader.position >= bufferEnd) {
            if (!refill(reader)) return false;
            continue;
        }
        uint32_t n = static_cast<uint32_t>(bufferEnd - reader.position);
        if (n > count) n = count;
        std::memcpy(out, reader.buffer + (reader.position - reader.bufferStart), n);
        out += n;
        count -= n;
        reader.position += n;
    }
    return true;
}

bool skip(ExtraReader &reader, uint64_t count) {
    if (count > remaining(reader)) return false;
    reader.position += count;
    return true;
}

bool keyIs(const uint8_t *key, const char *name) { return std::memcmp(key, name, 4) == 0; }

int32_t reserve(NameBuffer *name, uint32_t bytes) {
    if (bytes <= name->capacity) return FLT_SUCCESS;
    auto *grown = static_cast<char *>(hostMemAlloc(bytes));
    if (grown == nullptr) return FLT_NO_MEMORY;
    hostMemFree(name->bytes);
    name->bytes = grown;
    name->capacity = bytes;
    return FLT_SUCCESS;
}

void renderMacRoman(const uint8_t *pascal, uint32_t length, NameBuffer *name, LayerExtras *extras) {
    uint32_t at = 0;
    for (uint32_t i = 0; i < length; ++i) at += psdPutUtf8(psdMacRomanCodePoint(pascal[i]), name->bytes + at);
    name->bytes[at] = '\0';
    extras->nameLength = at;
}

// The units of a Unicode name block, after its count, into the name buffer.
// False when the block ends before them (the name is then left to the caller).
bool readUnicodeName(ExtraReader &reader, uint32_t units, NameBuffer *name, LayerExtras *extras) {
    const uint32_t kept = units < LAYER_NAME_MAX_UNITS ? units : LAYER_NAME_MAX_UNITS;
    uint32_t at = 0;
    uint32_t high = 0;  // a high surrogate waiting for its pair
    uint8_t chunk[256];
    for (uint32_t done = 0; done < kept;) {
        uint32_t n = kept - done;
        if (n > sizeof chunk / 2) n = sizeof chunk / 2;
        if (!take(reader, chunk, 2 * n)) return false;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t unit = psdGet16(chunk + 2 * k);
            if (high != 0 && unit >= 0xDC00 && unit <= 0xDFFF) {
                at += psdPutUtf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), name->bytes + at);
                high = 0;
                continue;
            }
            if (high != 0) at += psdPutUtf8(UNICODE_REPLACEMENT, name->bytes + at);
            high = 0;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                high = unit;
            } else {
                at += psdPutUtf8(unit, name->bytes + at);
            }
        }
        done += n;
    }
    // A pair cut by the end of what is kept is dropped; one the name ends on is
    // not a character.
    if (high != 0 && kept == units) at += psdPutUtf8(UNICODE_REPLACEMENT, name->bytes + at);
    // Some writers count a terminating zero unit in the name.
    while (at > 0 && name->bytes[at - 1] == '\0') --at;
    name->bytes[at] = '\0';
    extras->nameLength = at;
    return true;
}

// One additional information block at the reader's position, its head read.
// False when the block is malformed: the record's block list ends there.
bool readBlock(ExtraReader &reader, const uint8_t *key, uint32_t length, const uint8_t *pascal, uint32_t pascalLength,
               NameBuffer *name, LayerExtras *extras, int32_t *status) {
    const uint64_t blockEnd = reader.position + length;
    if (keyIs(key, "luni")) {
        uint8_t count[4];
        if (length < 4 || !take(reader, count, 4)) return false;
        const uint32_t units = psdGet32(count);
        if (units > (length - 4) / 2) return false;
        const uint32_t kept = units < LAYER_NAME_MAX_UNITS ? units : LAYER_NAME_MAX_UNITS;
        // Each unit makes at most three bytes (a pair of units four).
        *status = reserve(name, 3 * kept + 4);
        if (*status != FLT_SUCCESS) return false;
        if (!readUnicodeName(reader, units, name, extras)) {
            renderMacRoman(pascal, pascalLength, name, extras);
            return false;
        }
    } else if (keyIs(key, "lsct") || keyIs(key, "lsdk")) {
        uint8_t divider[12];
        if (length < 4 || !take(reader, divider, length < 12 ? 4 : 12)) return false;
        const uint32_t kind = psdGet32(divider);
        // Other values are not a kind this description knows: a plain layer.
        extras->sectionKind = kind <= 3 ? static_cast<uint8_t>(kind) : 0;
        if (length >= 12 && keyIs(divider + 4, "8BIM")) std::memcpy(extras->sectionBlendKey, divider + 8, 4);
    } else if (keyIs(key, "iOpa")) {
        if (length < 1 || !take(reader, &extras->fillOpacity, 1)) return false;
    } else if (keyIs(key, "lfx2") || keyIs(key, "lrFX")) {
        extras->hasEffects = 1;
    } else if (keyIs(key, "TySh") || keyIs(key, "tySh")) {
        extras->hasType = 1;
    } else if (keyIs(key, "vmsk") || keyIs(key, "vsms")) {
        extras->hasVectorMask = 1;
    }
    reader.position = blockEnd;
    return true;
}

}  // namespace

int32_t psdReadLayerExtras(int32_t file, const LayerRecordFields &fields, NameBuffer *name, LayerExtras *extras) {
    std::memset(extras, 0, sizeof *extras);
    extras->fillOpacity = 255;
    // Room for the longest Pascal name, each byte up to three in UTF-8.
    int32_t status = reserve(name, 3 * 255 + 1);
    if (status != FLT_SUCCESS) return status;
    name->bytes[0] = '\0';

    ExtraReader reader;
    reader.file = file;
    reader.position = fields.extraStart;
    reader.end = fields.extraStart + fields.extraLength;
    reader.bufferStart = 0;
    reader.bufferLength = 0;
    reader.failure = FLT_SUCCESS;

    uint8_t word[4];
    uint8_t pascalLength = 0;
    uint8_t pascal[255];
    // Mask data, blending ranges, then the Pascal name padded to 4 bytes.
    if (!skip(reader, 4 + uint64_t{fields.maskLength}) || !take(reader, word, 4) || !skip(reader, psdGet32(word)) ||
        !take(reader, &pascalLength, 1) || !take(reader, pascal, pascalLength)) {
        return reader.failure;
    }
    renderMacRoman(pascal, pascalLength, name, extras);
    if (!skip(reader, (4 - (1 + pascalLength) % 4) % 4)) return reader.failure;

    // Blocks of signature, key, length and data (whose padding the length counts).
    uint8_t head[PSD_TAGGED_BLOCK_HEAD_SIZE];
    while (remaining(reader) >= sizeof head && take(reader, head, sizeof head)) {
        if (!keyIs(head, "8BIM") && !keyIs(head, "8B64")) break;
        const uint32_t length = psdGet32(head + 8);
        if (length > remaining(reader)) break;
        if (!readBlock(reader, head + 4, length, pascal, pascalLength, name, extras, &status)) break;
    }
    if (status != FLT_SUCCESS) return status;
    return reader.failure;
}
