/*
 * Picks the encoder in two steps: chooseOutputFormat turns the option and the output name into a
 * kind, and makeRowSink later builds the matching sink around a stream. The first step looks at
 * strings alone, so a name it refuses fails without a stream.
 */
#include "formats/output_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "formats/netpbm_io.h"
#include "formats/png_io.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

OutputKind chooseKind(const std::string &out, const std::string &format) {
    if (format == "png") return OutputKind::Png;
    if (format == "pam") return OutputKind::Pam;
    // Tested after the explicit formats, so "-" with "png" still gives PNG.
    if (out == "-") return OutputKind::Pam;
    std::string extension = std::filesystem::path(out).extension().string();
    // Lower-cased so that "A.PNG" matches; tolower is undefined for negative values, hence the
    // unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") return OutputKind::Png;
    if (extension == ".pam") return OutputKind::Pam;
    if (extension == ".pbm") return OutputKind::Pbm;
    if (extension == ".pgm") return OutputKind::Pgm;
    if (extension == ".ppm" || extension == ".pnm") return OutputKind::Ppm;
    throw ToolError(out + ": unknown output format; use .png, .pam, .pbm, .pgm, .ppm or --format");
}

}  // namespace

OutputFormat chooseOutputFormat(const std::string &out, const std::string &format, const PngSettings &png) {
    return OutputFormat{chooseKind(out, format), png};
}

std::unique_ptr<RowSink> makeRowSink(OutputFormat format, FileStream &out) {
    switch (format.kind) {
    case OutputKind::Png: return std::make_unique<PngRowWriter>(out, format.png);
    case OutputKind::Pam: return std::make_unique<NetpbmRowWriter>(out, NetpbmFlavour::Pam);
    case OutputKind::Pbm: return std::make_unique<NetpbmRowWriter>(out, NetpbmFlavour::Pbm);
    case OutputKind::Pgm: return std::make_unique<NetpbmRowWriter>(out, NetpbmFlavour::Pgm);
    case OutputKind::Ppm: return std::make_unique<NetpbmRowWriter>(out, NetpbmFlavour::Ppm);
    }
    // Not reached for the five kinds, which each return above.
    return nullptr;
}

}  // namespace psdtool
