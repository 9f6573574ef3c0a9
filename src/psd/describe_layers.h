// fltDescribeLayers' walk: every layer record of an open file described in
// turn to the host's callback.
#pragma once

#include <cstdint>

#include "psdfilter.h"

// The probe's checks, then one callback per layer record in file order; see
// fltDescribeLayers in psdfilter.h for the results.
int32_t psdDescribeLayers(int32_t file, LayerDescriptionCallback callback, FltHostValue userData);

// The same walk after psdProbeLayerDocument's checks: also the layers of a
// 16-bit CMYK document, which load at 8 bits a channel.
int32_t psdDescribeLayerDocument(int32_t file, LayerDescriptionCallback callback, FltHostValue userData);
