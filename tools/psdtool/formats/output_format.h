// Which encoder writes an exported image: from --format, else from the output
// name's extension.
#pragma once

#include <memory>
#include <string>

#include "files/file_stream.h"
#include "formats/image.h"
#include "formats/png_settings.h"

namespace psdtool {

enum class OutputKind { Png, Pam, Pbm, Pgm, Ppm };

// An encoder and how it packs (PNG only).
struct OutputFormat {
    OutputKind kind = OutputKind::Png;
    PngSettings png;
};

// `format` is "png", "pam" or empty; `out` "-" is standard output (PAM).
// Throws ToolError when OUT names no format psdtool writes.
OutputFormat chooseOutputFormat(const std::string &out, const std::string &format, const PngSettings &png = {});

// The encoder for `format`, writing to `out`.
std::unique_ptr<RowSink> makeRowSink(OutputFormat format, FileStream &out);

}  // namespace psdtool
