// The composite image of a PSD file, streamed row by row from the filter to a
// PNG or Netpbm encoder: `psdtool export`, and composite.png of `psdtool layers`.
#pragma once

#include <string>

#include "files/output_target.h"
#include "formats/output_format.h"

namespace psdtool {

// Writes the composite of `file` to `out` ("-": standard output) through a
// temporary name; `outName` says what may already be at OUT (output_target.h). `asStored`: every extra channel as alpha, colours on white;
// otherwise alpha only where the file marks transparency, the matte removed.
// Throws ToolError, with the filter's status when it refused.
void exportComposite(const std::string &file, const std::string &out, OutputName outName, OutputFormat format,
                     bool asStored);

}  // namespace psdtool
