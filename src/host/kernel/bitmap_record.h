// Describing a bitmap record: the part of hostBitmapInit that other kernel
// operations reuse without counting an operation of their own.
#pragma once

#include <cstdint>

#include "host/host_bitmap.h"

namespace host {

// Overwrites every field of the record with a description of a width x height
// bitmap without storage; false (record cleared) for an unsound size or depth.
bool describeBitmap(HostBitmap &bitmap, int32_t width, int32_t height, int32_t bitsPerPixel);

void setGreyRamp(HostBitmap &bitmap);
bool paletteIsGreyRamp(const HostBitmap &bitmap);

// Clears the whole record: the state every failed fill leaves behind.
void clearRecord(HostBitmap &bitmap);

}  // namespace host
