#include "formats/output_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "formats/netpbm_io.h"
#include "formats/png_io.h"
#include "report/tool_error.h"

namespace psdtool {

OutputFormat chooseOutputFormat(const std::string &out, const std::string &format) {
    if (format == "png") return OutputFormat::Png;
    if (format == "pam") return OutputFormat::Pam;
    if (out == "-") return OutputFormat::Pam;
    std::string extension = std::filesystem::path(out).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") return OutputFormat::Png;
    if (extension == ".pam") return OutputFormat::Pam;
    if (extension == ".pbm") return OutputFormat::Pbm;
    if (extension == ".pgm") return OutputFormat::Pgm;
    if (extension == ".ppm" || extension == ".pnm") return OutputFormat::Ppm;
    throw ToolError(out + ": unknown output format; use .png, .pam, .pbm, .pgm, .ppm or --format");
}

std::unique_ptr<RowSink> makeRowSink(OutputFormat format, FileStream &out) {
    switch (format) {
    case OutputFormat::Png: return std::make_unique<PngRowWriter>(out);
    case OutputFormat::Pam: return std::make_unique<NetpbmRowWriter>(out, NetpbmFlavour::Pam);
    case OutputFormat::Pbm: return std::make_unique<NetpbmRowWriter>(out, NetpbmFlavour::Pbm);
    case OutputFormat::Pgm: return std::make_unique<NetpbmRowWriter>(out, NetpbmFlavour::Pgm);
    case OutputFormat::Ppm: return std::make_unique<NetpbmRowWriter>(out, NetpbmFlavour::Ppm);
    }
    return nullptr;
}

}  // namespace psdtool
