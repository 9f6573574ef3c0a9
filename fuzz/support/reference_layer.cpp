#include "reference_layer.h"

#include <algorithm>
#include <array>

#include "file_bytes.h"
#include "psdfilter.h"

namespace psdfuzz {

namespace {

// Planes bigger than this are left to the fuzzer's other checks.
constexpr uint64_t maxPlaneSamples = 1u << 20;
// Rows kept for a comparison, as for composites.
constexpr int64_t maxRows = 4096;

// Edges are 64-bit so that differences of extreme 32-bit values don't overflow. An inverted
// rectangle counts as empty: top 10 and bottom 4 give 0 rows, not a huge unsigned number.
struct Rect {
    int64_t top = 0, left = 0, bottom = 0, right = 0;
    uint32_t rows() const { return bottom > top ? static_cast<uint32_t>(bottom - top) : 0; }
    uint32_t columns() const { return right > left ? static_cast<uint32_t>(right - left) : 0; }
};

// The position is kept because the channel ids are read again from the file later, once the start
// of the channel data is known.
struct Record {
    uint64_t position = 0;
    Rect rect, mask, realMask;
    bool masked = false, realMasked = false;
    uint32_t channels = 0;
};

Rect rectAt(const FileBytes &f, uint64_t at) {
    auto s32 = [&](uint64_t p) { return static_cast<int64_t>(static_cast<int32_t>(f.be32(p))); };
    return {s32(at), s32(at + 4), s32(at + 8), s32(at + 12)};
}

// Stored rows and columns of a channel, by id.
Rect extentOf(const Record &r, int16_t id) {
    // A mask channel has the size of its own mask rectangle, which can be larger or smaller than
    // the layer. Without a recorded mask the id falls through to the layer's rectangle.
    if (id == -2 && r.masked) return r.mask;
    if (id == -3 && r.realMasked) return r.realMask;
    return r.rect;
}

// A plane of the layer's size: samples and which of them the rules fix.
struct Plane {
    std::vector<uint8_t> samples;
    std::vector<bool> fixed;
};

// position + rows * rowBytes, held at UINT64_MAX when it would wrap.
uint64_t pastRows(uint64_t position, uint64_t rows, uint64_t rowBytes) {
    // Dividing instead of multiplying keeps the test itself from wrapping; the check for zero rows
    // comes first so that there is no division by 0.
    if (rows != 0 && rowBytes > (UINT64_MAX - position) / rows) return UINT64_MAX;
    return position + rows * rowBytes;
}

}  // namespace

ReferenceLayer referenceLayer(const uint8_t *data, size_t size, int32_t index, int32_t bitsPerPixel,
                              int32_t bytesPerLine) {
    ReferenceLayer ref;
    ReferenceComposite &out = ref.load;
    // Depths a load refuses before it opens the file are judged elsewhere.
    switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return ref;
    }
    const FileBytes f{data, size};
    // The palette and the common steps are the composite's.
    uint64_t imageData = 0;
    bool compressed = false;
    if (bytesPerLine < 0 || !referenceCommonSteps(data, size, bitsPerPixel, out, &imageData, &compressed)) return ref;
    out.comparable = true;
    if (out.status != 0) return ref;
    auto finish = [&](int32_t status) {
        out.status = status;
        return ref;
    };

    const auto depth = static_cast<int16_t>(f.be16(22));
    const auto mode = static_cast<int16_t>(f.be16(24));
    // The layer and mask section.
    uint64_t section = 26;
    section += 4 + uint64_t{f.be32(26)};
    if (!f.has(section, 4)) return finish(FLT_READ_FAILED);
    section += 4 + uint64_t{f.be32(section)};
    if (!f.has(section, 4)) return finish(FLT_READ_FAILED);
    const uint64_t sectionEnd = section + 4 + uint64_t{f.be32(section)};
    uint32_t count = 0;
    if (f.be32(section) != 0) {
        if (!f.has(section + 4, 4)) return finish(FLT_READ_FAILED);
        if (f.be32(section + 4) != 0) {
            if (!f.has(section + 8, 2)) return finish(FLT_READ_FAILED);
            const auto signedCount = static_cast<int16_t>(f.be16(section + 8));
            count = static_cast<uint32_t>(signedCount < 0 ? -signedCount : signedCount);
        }
    }
    if (count == 0) return finish(FLT_INVALID_PARAMETER);
    if (index < 0 || static_cast<uint32_t>(index) >= count) return finish(FLT_LAYER_NOT_FOUND);

    // Every record's geometry.
    std::vector<Record> records(count);
    uint64_t at = section + 10;
    for (Record &r : records) {
        r.position = at;
        if (!f.has(at, 18)) return finish(FLT_READ_FAILED);
        r.rect = rectAt(f, at);
        r.channels = f.be16(at + 16);
        const uint64_t extraField = at + 18 + 6ull * r.channels + 12;
        if (!f.has(extraField, 8)) return finish(FLT_READ_FAILED);
        const uint64_t extra = extraField + 4;
        const uint32_t maskLength = f.be32(extra);
        if (maskLength != 0) {
            if (!f.has(extra + 4, 16)) return finish(FLT_READ_FAILED);
            r.masked = true;
            r.mask = rectAt(f, extra + 4);
        }
        if (maskLength >= 36 && f.has(extra + 24, 16)) {
            r.realMasked = true;
            r.realMask = rectAt(f, extra + 24);
        }
        at = extra + f.be32(extraField);
        if (at > INT32_MAX) at = INT32_MAX;  // the seek parks there; the next read falls short
    }

    const Record &layer = records[static_cast<size_t>(index)];
    if (layer.rect.right == layer.rect.left || layer.rect.bottom == layer.rect.top) return finish(FLT_SUCCESS);
    const uint32_t sampleBytes = depth == 16 ? 2 : depth == 32 ? 0 : 1;
    const int64_t width = layer.rect.right - layer.rect.left, height = layer.rect.bottom - layer.rect.top;

    // Channel information, blend data, mask data header: read before the
    // depth and the rectangle are judged.
    const uint64_t info = layer.position + 18;
    if (!f.has(info, 6ull * layer.channels)) return finish(FLT_READ_FAILED);
    std::vector<int16_t> ids(layer.channels);
    std::vector<uint32_t> lengths(layer.channels);
    for (uint32_t p = 0; p < layer.channels; ++p) {
        ids[p] = static_cast<int16_t>(f.be16(info + 6ull * p));
        lengths[p] = f.be32(info + 6ull * p + 2);
    }
    const uint64_t blend = info + 6ull * layer.channels;
    if (!f.has(blend, 16)) return finish(FLT_READ_FAILED);
    if (!f.has(blend + 16, 4)) return finish(FLT_READ_FAILED);
    if (static_cast<int32_t>(f.be32(blend + 16)) > 0 && !f.has(blend + 20, 20)) return finish(FLT_READ_FAILED);
    if (sampleBytes == 0) return finish(FLT_UNSUPPORTED_BITS_PER_PIXEL);
    if (width <= 0 || width > INT32_MAX || height <= 0 || height > INT32_MAX) return finish(FLT_INVALID_FORMAT);
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxPlaneSamples || height > maxRows) {
        out.comparable = false;
        return ref;
    }

    // The walk past the earlier layers.
    const Record &last = records.back();
    const uint64_t lastExtra = last.position + 30 + 6ull * last.channels;
    if (!f.has(lastExtra, 4)) return finish(FLT_READ_FAILED);
    uint64_t position = lastExtra + 4 + f.be32(lastExtra);
    for (int32_t l = 0; l < index; ++l) {
        const Record &r = records[static_cast<size_t>(l)];
        for (uint32_t p = 0; p < r.channels; ++p) {
            const uint64_t idAt = r.position + 18 + 6ull * p;
            if (!f.has(idAt, 6) || !f.has(position, 2)) return finish(FLT_READ_FAILED);
            const Rect e = extentOf(r, static_cast<int16_t>(f.be16(idAt)));
            const uint32_t compression = f.be16(position);
            const uint64_t start = position;
            position += 2;
            if (compression == 0) {
                position = pastRows(position, e.rows(), uint64_t{e.columns()} * sampleBytes);
            } else if (compression == 1) {
                if (!f.has(position, 2ull * e.rows())) return finish(FLT_READ_FAILED);
                uint64_t sum = 0;
                for (uint32_t y = 0; y < e.rows(); ++y) sum += f.be16(position + 2ull * y);
                position += 2ull * e.rows() + sum;
            } else {
                // Another compression is passed by its stored length, when
                // that holds the compression word and ends inside the section.
                const uint32_t length = f.be32(idAt + 2);
                if (length < 2 || start + length > sectionEnd) return finish(FLT_INVALID_FORMAT);
                position = start + length;
            }
            // Beyond a 32-bit position every later read falls short.
            position = std::min<uint64_t>(position, uint64_t{INT32_MAX} + 1);
        }
    }

    // Before any plane: every raw or run-length channel up to the first of
    // another compression must fit the section by its data and its stored
    // length, and no kept row's count may be too small to complete it.
    const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    for (uint64_t from = position, p = 0; p < layer.channels; ++p) {
        if (from + 2 > sectionEnd || !f.has(from, 2)) return finish(FLT_READ_FAILED);
        const uint32_t compression = f.be16(from);
        if (compression != 0 && compression != 1) break;
        if (from + lengths[p] > sectionEnd) return finish(FLT_READ_FAILED);
        const Rect e = extentOf(layer, ids[p]);
        uint64_t end = pastRows(from + 2, e.rows(), uint64_t{e.columns()} * sampleBytes);
        if (compression == 1) {
            const uint64_t tableEnd = from + 2 + 2ull * e.rows();
            if (tableEnd > sectionEnd || !f.has(from + 2, 2ull * e.rows())) return finish(FLT_READ_FAILED);
            const uint32_t keptBytes = std::min(e.columns(), w) * sampleBytes;
            // A run of 129 from two bytes is the most a count can give.
            const uint32_t least = 2 * ((keptBytes + 128) / 129);
            end = tableEnd;
            for (uint32_t y = 0; y < e.rows(); ++y) {
                const uint32_t n = f.be16(from + 2 + 2ull * y);
                if (y < std::min(e.rows(), h) && n < least) return finish(FLT_READ_FAILED);
                end += n;
            }
        }
        if (end > sectionEnd) return finish(FLT_READ_FAILED);
        from = end;
    }

    // Decoding into planes of the layer's size, 255 where nothing is stored.
    std::vector<Plane> planes(layer.channels);
    std::vector<uint8_t> row;
    for (uint32_t p = 0; p < layer.channels; ++p) {
        Plane &plane = planes[p];
        plane.samples.assign(size_t{w} * h, 255);
        plane.fixed.assign(size_t{w} * h, true);
        if (!f.has(position, 2)) return finish(FLT_READ_FAILED);
        const uint32_t compression = f.be16(position);
        position += 2;
        const Rect e = extentOf(layer, ids[p]);
        const uint32_t keptRows = std::min(e.rows(), h), keptColumns = std::min(e.columns(), w);
        const uint64_t storedRowBytes = uint64_t{e.columns()} * sampleBytes;
        const uint32_t keptBytes = keptColumns * sampleBytes;
        auto place = [&](uint32_t y, const std::vector<uint8_t> &bytes, uint32_t produced) {
            for (uint32_t x = 0; x < keptColumns; ++x) {
                plane.samples[size_t{y} * w + x] = bytes[x * sampleBytes];
                // A sample whose bytes the packed data did not all give is the implementation's.
                plane.fixed[size_t{y} * w + x] = (x + 1) * sampleBytes <= produced;
            }
        };
        if (compression == 0) {
            for (uint32_t y = 0; y < keptRows; ++y) {
                const uint64_t from = position + y * storedRowBytes;
                if (!f.has(from, keptBytes)) return finish(FLT_READ_FAILED);
                row.assign(data + from, data + from + keptBytes);
                place(y, row, keptBytes);
            }
            position = pastRows(position, e.rows(), storedRowBytes);
        } else if (compression == 1) {
            if (!f.has(position, 2ull * e.rows())) return finish(FLT_INVALID_FORMAT);
            uint64_t cursor = position + 2ull * e.rows();
            for (uint32_t y = 0; y < e.rows(); ++y) {
                const uint32_t n = f.be16(position + 2ull * y);
                if (y < keptRows) {
                    const uint32_t taken = static_cast<uint32_t>(std::min<uint64_t>(n, 3ull * keptBytes));
                    if (!f.has(cursor, taken)) return finish(FLT_READ_FAILED);
                    uint32_t produced = 0;
                    // A row whose bytes run out before it is complete is a short read.
                    if (unpackRow(f, cursor, taken, row, keptBytes, &produced) != Unpacked::Complete)
                        return finish(FLT_READ_FAILED);
                    place(y, row, produced);
                }
                cursor += n;
            }
            position = cursor;
        } else {
            return finish(FLT_UNSUPPORTED_COMPRESSION);
        }
        if (position > INT32_MAX && p + 1 < layer.channels) return finish(FLT_READ_FAILED);
    }

    // The merge by colour mode; later ids win, missing colour planes are 255.
    if (mode != 1 && mode != 3 && mode != 4) return finish(FLT_INVALID_FORMAT);
    const Plane *byId[4] = {};
    const Plane *alpha = nullptr;
    for (uint32_t p = 0; p < layer.channels; ++p) {
        if (ids[p] == -1) alpha = &planes[p];
        if (ids[p] >= 0 && ids[p] < (mode == 1 ? 1 : mode == 3 ? 3 : 4)) byId[ids[p]] = &planes[p];
    }
    auto stored = [&](int c, size_t i, bool &known) -> int {
        if (byId[c] == nullptr) return 255;
        known = known && byId[c]->fixed[i];
        return byId[c]->samples[i];
    };
    if (alpha != nullptr) {
        const bool open = std::find(alpha->fixed.begin(), alpha->fixed.end(), false) != alpha->fixed.end();
        ref.transparencyKind = open ? ReferenceLayer::Transparency::Open : ReferenceLayer::Transparency::Known;
        for (uint32_t y = 0; y < h; ++y)
            ref.transparency.emplace_back(alpha->samples.begin() + size_t{y} * w, alpha->samples.begin() + size_t{y + 1} * w);
    }

    const int32_t layerLine = static_cast<int32_t>(((uint64_t{w} * static_cast<uint32_t>(bitsPerPixel) + 31) / 32) * 4);
    const size_t rowBuffer = static_cast<size_t>(std::max(layerLine, bytesPerLine));
    // Depths whose conversion the rules fix: grey as 8, 16 (v * 257), 24 and
    // 32; colour as 24 and 32 (alpha 255).
    const bool grey = mode == 1;
    const bool known = bitsPerPixel == 24 || bitsPerPixel == 32 || (grey && (bitsPerPixel == 8 || bitsPerPixel == 16));
    const uint32_t pixelBytes = static_cast<uint32_t>(bitsPerPixel) / 8;
    for (uint32_t y = 0; y < h; ++y) {
        ReferenceRow r{std::vector<uint8_t>(rowBuffer, 0), std::vector<bool>(rowBuffer, true)};
        for (uint32_t x = 0; x < w; ++x) {
            const size_t i = size_t{y} * w + x;
            bool fixed = known;
            std::array<int, 3> rgb{};
            if (grey) {
                int v = stored(0, i, fixed);
                rgb = {v, v, v};
            } else if (mode == 3) {
                for (int c = 0; c < 3; ++c) rgb[c] = stored(c, i, fixed);
            } else {
                int k = stored(3, i, fixed);
                for (int c = 0; c < 3; ++c) rgb[c] = std::clamp(stored(c, i, fixed) + k - 255, 0, 255);
            }
            uint8_t bytes[4] = {static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                                static_cast<uint8_t>(rgb[2]), 255};
            if (bitsPerPixel == 8) bytes[0] = static_cast<uint8_t>(rgb[0]);
            if (bitsPerPixel == 16) bytes[1] = static_cast<uint8_t>(rgb[0]);
            const size_t start = size_t{x} * pixelBytes;
            for (uint32_t b = 0; b < pixelBytes && start + b < rowBuffer; ++b) {
                r.bytes[start + b] = bytes[b];
                r.fixed[start + b] = fixed;
            }
        }
        // Depths below 8 pack pixels: the whole pixel part is the implementation's.
        if (bitsPerPixel < 8)
            std::fill(r.fixed.begin(), r.fixed.begin() + std::min<size_t>(rowBuffer, static_cast<size_t>(layerLine)), false);
        out.rows.push_back(std::move(r));
    }
    return finish(FLT_SUCCESS);
}

}  // namespace psdfuzz
