// Hands one row to the host's RowCallback, with the row flags.
#pragma once

#include <cstdint>

#include "psdfilter.h"

// Row flags: LOAD_ROW_ALWAYS on every row, LOAD_ROW_FIRST on row 0,
// LOAD_ROW_LAST on row rowCount - 1.
int32_t loadRowFlags(int32_t rowIndex, int32_t rowCount);

// Calls the request's RowCallback for row rowIndex of rowCount; returns its
// result. A request without a callback cannot take rows: FLT_INVALID_PARAMETER.
int32_t deliverLoadRow(const LoadRequest *request, const uint8_t *row, int32_t rowIndex, int32_t rowCount);
