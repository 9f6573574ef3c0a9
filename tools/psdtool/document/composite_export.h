// The composite image of a PSD file, streamed row by row to a PNG or Netpbm
// encoder: `psdtool export`, and composite.png of `psdtool layers`. A file
// whose composite is not its picture (resource 1057 says there is no real
// merged image) gets its layers rendered instead where the renderer can.
#pragma once

#include <string>

#include "files/output_target.h"
#include "formats/output_format.h"

namespace psdtool {

struct CompositeExport {
    bool compositeStored = true;  // the file's composite image is its picture
    bool rendered = false;        // the image written was rendered from the layers
    // One line for stderr when the image written is not simply the stored
    // composite (without "psdtool: note: "); empty otherwise.
    std::string note;
};

// Writes the composite of `file` to `out` ("-": standard output) through a
// temporary name; `outName` says what may already be at OUT (output_target.h). `asStored`: every extra channel as alpha, colours on white,
// and never rendered; otherwise alpha only where the file marks transparency,
// the matte removed. Throws ToolError, with the filter's status when it refused.
CompositeExport exportComposite(const std::string &file, const std::string &out, OutputName outName, OutputFormat format,
                                bool asStored);

}  // namespace psdtool
