// Writing out the bytes a layered save must produce: hex text, concatenation,
// the grey document the worked examples use, and the section of a saved file.
#pragma once

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>

#include "conversion_fake.h"
#include "expected_psd.h"

namespace savetest {

inline Bytes hex(const std::string &text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline FakeImage greyDocument(int32_t width, int32_t height) {
    FakeImage image = makeImage(width, height, 8, 5);
    image.grayPalette = true;
    return image;
}

// The bytes of the section in a saved file (from its length field to its end).
inline Bytes sectionOf(const Bytes &file, const FakeImage &image) {
    const size_t start = expectedHead(image).size();
    const uint32_t length = file.size() >= start + 4 ? (uint32_t{file[start]} << 24 | uint32_t{file[start + 1]} << 16 |
                                                        uint32_t{file[start + 2]} << 8 | file[start + 3])
                                                     : 0;
    return Bytes(file.begin() + static_cast<ptrdiff_t>(std::min(file.size(), start)),
                 file.begin() + static_cast<ptrdiff_t>(std::min(file.size(), start + 4 + length)));
}

}  // namespace savetest
