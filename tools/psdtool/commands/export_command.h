// `psdtool export FILE OUT [--format png|pam] [--layer N] [--as-stored]`: the
// composite image (or one layer), streamed row by row from the filter to a PNG
// or Netpbm encoder.
#pragma once

#include "commands/options.h"

namespace psdtool {

// `--layer N` on an empty layer is a note on stderr and exit 0.
int runExport(const ExportOptions &options);

}  // namespace psdtool
