// An independent, slow and simple decoder of one layer of a PSD file, by the
// layer rules the filter follows (channel sizes by id, 16-bit samples by
// their high byte, unsigned counts read as far as the packed buffer holds),
// for comparing what fltLoad delivers for a layer request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reference_composite.h"

namespace psdfuzz {

struct ReferenceLayer {
    // Status, rows (with the bytes the rules fix) and the request bitmap's
    // palette, as for a composite; comparable false when outside what this
    // decoder judges.
    ReferenceComposite load;
    enum class Transparency { None, Known, Open };
    // None: the layer has no channel -1, so the host's bitmap stays untouched;
    // Known: it receives `transparency`; Open: its content is the implementation's.
    Transparency transparencyKind = Transparency::None;
    std::vector<std::vector<uint8_t>> transparency;  // width bytes a row
};

// Layer `index` as a load at bitsPerPixel with rows of bytesPerLine would
// deliver it.
ReferenceLayer referenceLayer(const uint8_t *file, size_t size, int32_t index, int32_t bitsPerPixel,
                              int32_t bytesPerLine);

}  // namespace psdfuzz
