// The composite image of a PSD file, streamed row by row from the filter to a
// PNG or Netpbm encoder: `psdtool export`, and composite.png of `psdtool layers`.
#pragma once

#include <string>

#include "formats/output_format.h"

namespace psdtool {

// Writes the composite of `file` to `out` ("-": standard output) through a
// temporary name. `asStored`: every extra channel as alpha, colours on white;
// otherwise alpha only where the file marks transparency, the matte removed.
// Throws ToolError, with the filter's status when it refused.
void exportComposite(const std::string &file, const std::string &out, OutputFormat format, bool asStored);

}  // namespace psdtool
