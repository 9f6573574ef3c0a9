// The composite image data after the compression word: the byte-count table
// and the packed rows, plane after plane.
#pragma once

#include <cstdint>

#include "psdfilter.h"
#include "save/save_plan.h"

// Asks the host for every converted row once per plane, packs it into
// `packed` (plan.packedBufferSize bytes) and writes it, filling the byte-count
// table that starts at the current position by seeking back. Returns the
// first failure: a GetConvertedRow result other than 1, FLT_SEEK_FAILED, or
// FLT_WRITE_FAILED (also for data that would reach past the largest file
// position a seek can name).
int32_t writeCompositeImage(int32_t file, const SaveRequest &request, const ConversionHandout &handout,
                            const SavePlan &plan, uint8_t *packed);
