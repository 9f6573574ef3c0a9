// A host bitmap holding synthetic planes, as the save benchmarks hand layers over.
#pragma once

#include <vector>

#include "host/host_kernel.h"
#include "support/synthetic_image.h"

namespace psdbench {

// 8-bit grey from one plane, 24-bit colour from three (red, green, blue); the
// caller frees it or gives it to a list.
HostBitmap bitmapOf(const std::vector<Bytes> &planes, uint32_t width, uint32_t height);

}  // namespace psdbench
