// `psdtool export FILE OUT [--format png|pam]`: the composite image, streamed
// row by row from the filter to a PNG or Netpbm encoder.
#pragma once

#include <string>

namespace psdtool {

struct ExportOptions {
    std::string file;
    std::string out;     // "-" writes PAM to standard output
    std::string format;  // "png" or "pam"; empty: from the extension of `out`
};

int runExport(const ExportOptions &options);

}  // namespace psdtool
