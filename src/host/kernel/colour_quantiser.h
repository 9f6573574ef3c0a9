// Reduces 24- or 32-bit colour to an 8-bit palette image.
#pragma once

#include "host/host_bitmap.h"

namespace host {

// Fills target (8 bits per pixel, storage of source's size) with palette
// indices and its palette with the colours used. An image of at most 256
// colours keeps them exactly; beyond that a median cut picks 256.
void quantiseColours(const HostBitmap &source, HostBitmap &target);

}  // namespace host
