// The composite decoder: the image data section of a PSD file, raw or
// run-length coded, turned into rows in the destination's layout, one row at a
// time, each handed to a row sink.
#pragma once

#include <cstdint>

#include "load/composite_plan.h"

// Decodes plan.outputRows rows from the open file and delivers them in order.
// Holds two buffers of about one row (the first also holds one row of each
// placed channel when they are interleaved whole); reaches every row by
// absolute file positions. Returns FLT_SUCCESS after the last row was accepted,
// otherwise the first failure: FLT_INVALID_PARAMETER for a sink without a
// function (before anything is read), a refusal of the plan (see
// planCompositeGeometry), FLT_NO_MEMORY, FLT_READ_FAILED or the sink's own value.
int32_t decodeCompositeImage(int32_t file, const CompositePlan &plan, const CompositeRowSink &sink);
