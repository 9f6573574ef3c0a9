// The reference decoders' view of a whole file in memory: bounds-checked
// big-endian fields and PackBits rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace psdfuzz {

struct FileBytes {
    const uint8_t *data;
    size_t size;
    // A read of nothing never falls short, wherever the file stands.
    bool has(uint64_t at, uint64_t count) const { return count == 0 || (at <= size && count <= size - at); }
    uint32_t be16(uint64_t at) const { return static_cast<uint32_t>(data[at] << 8 | data[at + 1]); }
    uint32_t be32(uint64_t at) const { return be16(at) << 16 | be16(at + 2); }
};

enum class Unpacked { Complete, ShortOfData };

// PackBits of one row: coded bytes [at, at + n) into rowLength bytes of out.
// *produced (when given) receives the bytes written before the data ran out.
inline Unpacked unpackRow(const FileBytes &file, uint64_t at, uint32_t n, std::vector<uint8_t> &out,
                          uint32_t rowLength, uint32_t *produced = nullptr) {
    out.assign(rowLength, 0);
    uint32_t done = 0, used = 0;
    auto result = [&](Unpacked u) {
        if (produced != nullptr) *produced = done;
        return u;
    };
    while (done < rowLength) {
        if (used >= n) return result(Unpacked::ShortOfData);
        uint32_t h = file.data[at + used++];
        if (h < 128) {
            uint32_t k = std::min(h + 1, rowLength - done);
            if (n - used < k) return result(Unpacked::ShortOfData);
            std::copy(file.data + at + used, file.data + at + used + k, out.begin() + done);
            used += k;
            done += k;
        } else {
            uint32_t k = std::min(257 - h, rowLength - done);
            if (used >= n) return result(Unpacked::ShortOfData);
            std::fill(out.begin() + done, out.begin() + done + k, file.data[at + used++]);
            done += k;
        }
    }
    return result(Unpacked::Complete);
}

}  // namespace psdfuzz
