// The sections a save writes before the layer and mask information: the
// header with the colour mode data length, the colour table of an indexed
// file, and the one image resource (the resolution).
#pragma once

#include <cstdint>

#include "save/save_plan.h"

// The 30-byte block: header and colour mode data length (768 for indexed, else 0).
int32_t writeHeaderBlock(int32_t file, const SavePlan &plan);

// Indexed only: the 256 red, then green, then blue bytes of palette entries 0
// to 255, at offset 30. FLT_NO_MEMORY, FLT_SEEK_FAILED or FLT_WRITE_FAILED.
int32_t writeColorTable(int32_t file, const uint8_t *palette);

// Resource 1005 in six writes: both resolutions in pixels per inch, the low 16
// bits of each as the integer part.
int32_t writeResolutionResource(int32_t file, const SavePlan &plan);
