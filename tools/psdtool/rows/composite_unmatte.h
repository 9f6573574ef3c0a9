// The composite's extra channel as other tools show it. The filter delivers the
// first extra channel as alpha whatever it holds; it is transparency only when
// the file marks it so (document_facts.h), and then the colours are stored
// blended on white, which is taken back out. Otherwise the alpha is dropped.
#pragma once

#include <cstdint>
#include <memory>

#include "formats/image.h"

namespace psdtool {

// Colour c stored on white at alpha a, unblended: (c + a - max) * max / a,
// rounded and clamped; a = 0 keeps c.
uint16_t removeWhiteMatte(uint32_t c, uint32_t a, uint32_t max);

// Passes rows on to `sink`, with RGBA and grey-and-alpha rows unmatted when
// `transparency`, their alpha dropped otherwise.
std::unique_ptr<RowSink> compositeAlpha(std::unique_ptr<RowSink> sink, bool transparency);

}  // namespace psdtool
