/*
 * Packs a row by looking ahead from each byte and expands packets again, as a yardstick for the
 * tested packer.
 */
#include "reference_packer.h"

namespace savetest {

psdtest::Bytes referencePack(const psdtest::Bytes &row) {
    psdtest::Bytes out, pending;
    const size_t n = row.size();
    // Needs at least one pending byte, since an empty list would wrap the count to 255.
    auto flush = [&] {
        out.push_back(static_cast<uint8_t>(pending.size() - 1));
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
    };
    size_t i = 0;
    while (i < n) {
        // r counts the repeats after the first byte, so its cap of 126 limits a run to 127.
        size_t r = 0;
        while (r < 126 && i + r + 1 < n && row[i + r + 1] == row[i]) ++r;
        if (r >= 2 || pending.size() == 127) {
            if (!pending.empty()) flush();
            if (r >= 2) {
                out.push_back(static_cast<uint8_t>(256 - r));
                out.push_back(row[i]);
                i += r + 1;
                continue;
            }
        }
        pending.push_back(row[i]);
        ++i;
    }
    if (!pending.empty()) flush();
    return out;
}

psdtest::Bytes unpack(const psdtest::Bytes &packed, size_t expected) {
    psdtest::Bytes out;
    size_t i = 0;
    // The size is checked only between packets, so a last packet that is too long makes the result
    // longer than expected and the comparison fails.
    while (i < packed.size() && out.size() < expected) {
        const uint8_t control = packed[i++];
        if (control < 128) {
            for (size_t k = 0; k <= control && i < packed.size(); ++k) out.push_back(packed[i++]);
        } else if (i < packed.size()) {
            out.insert(out.end(), 257 - control, packed[i++]);
        }
    }
    return out;
}

}  // namespace savetest
