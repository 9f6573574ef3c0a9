// The benchmarks' row callback: touches the first and last byte of every row,
// as a host storing it would, so the work cannot be optimised away.
#pragma once

#include <cstdint>

#include "psdfilter.h"

namespace psdbench {

struct RowTouches {
    uint64_t sum = 0;
    int32_t rows = 0;
};

// UserData is a RowTouches.
int32_t FLT_CALL touchRow(FltHostValue, HostBitmap *bitmap, const uint8_t *row, int32_t, int32_t, int32_t,
                          FltHostValue userData);

}  // namespace psdbench
