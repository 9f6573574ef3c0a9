// One fltLoad of the composite or of one layer, the same for both: the rows
// described from the probe, each handed on as it arrives, in order and counted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formats/image.h"
#include "psdfilter.h"

namespace psdtool {

// Takes one delivered row; throws (ToolError) when it cannot use it.
using RowTaker = std::function<void(const HostBitmap &bitmap, const uint8_t *row, int32_t rowIndex)>;

// The size and resolution of the rows a load of `info` delivers; the kind is
// settled from the bitmap record at the first row.
RowFormat loadRowFormat(const ImageFileInfo &info);

// Runs fltLoad on `file` for the rows `info` describes: the composite, or
// layer `layerIndex` when `layer` is given (the load fills it). A row out of
// order, or one `take` throws for, stops the load; its message is thrown as
// ToolError once fltLoad has returned. Returns fltLoad's status and the rows
// taken. `source` names the file or layer in messages. With `location` (from
// fltDescribeLayers of the same file) the layer is loaded at its place
// (fltLoadLayerAt), without walking the layers before it.
struct LoadOutcome {
    int32_t status = 0;
    int32_t rowsTaken = 0;
};
LoadOutcome loadRows(const std::string &file, const ImageFileInfo &info, const std::string &source,
                     const RowTaker &take, LayerInfo *layer = nullptr, int32_t layerIndex = 0,
                     const LayerLocation *location = nullptr);

// Throws "SOURCE: the load ended after N of M rows" unless all `expected` rows came.
void checkAllRowsTaken(const std::string &source, int32_t taken, int32_t expected);

}  // namespace psdtool
