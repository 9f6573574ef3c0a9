// The resolution resource (id 1005): horizontal and vertical resolution in
// dots per inch.
#pragma once

#include <cstdint>

#include "psdfilter.h"

// Reads the resource's data from its first byte into XResolution and
// YResolution (each only when its unit is per inch or per centimetre), and
// leaves the file at the end of dataLength bytes.
int32_t psdReadResolution(int32_t file, ImageFileInfo *info, uint32_t dataLength);
