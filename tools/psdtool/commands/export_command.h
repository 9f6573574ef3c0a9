// `psdtool export FILE OUT [--format png|pam] [--layer N]`: the composite
// image (or one layer), streamed row by row from the filter to a PNG or Netpbm
// encoder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "files/file_stream.h"
#include "formats/image.h"
#include "formats/png_settings.h"
#include "psdfilter.h"

namespace psdtool {

struct ExportOptions {
    std::string file;
    std::string out;     // "-" writes PAM to standard output
    std::string format;  // "png" or "pam"; empty: from the extension of `out`
    // A layer (from 0) instead of the composite; its transparency channel, when
    // it has one, becomes the image's alpha.
    std::optional<int32_t> layer;
    // Every extra channel of the composite as alpha and the samples as stored,
    // instead of alpha only where the file marks transparency, matte removed.
    bool asStored = false;
    PngSettings png;
};

int runExport(const ExportOptions &options);

// Shared with the layer commands. Throws ToolError when OUT names no format psdtool writes.
void checkExportFormat(const ExportOptions &options);
// The encoder for options.out (and --format), writing to `out`.
std::unique_ptr<RowSink> makeExportSink(const ExportOptions &options, FileStream &out);
// Describes the rows fltLoad will deliver for `info`, without storage.
void describeLoadRows(HostBitmap &bitmap, const ImageFileInfo &info, const std::string &file);

}  // namespace psdtool
