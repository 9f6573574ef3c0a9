// The image resources section: only the resolution resource is read; every
// other block is stepped over.
#pragma once

#include <cstdint>

#include "psdfilter.h"

// Scans sectionLength bytes of resource blocks from the file's current
// position (just after the section's length). A block running past the
// section, or a negative length, gives FLT_READ_FAILED.
int32_t psdScanImageResources(int32_t file, ImageFileInfo *info, uint32_t sectionLength);
