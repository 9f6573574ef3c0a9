#include "commands/export_command.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "rows/composite_unmatte.h"
#include "document/document_facts.h"
#include "files/file_stream.h"
#include "host/host_raii.hpp"
#include "formats/host_limits.h"
#include "commands/layer_export.h"
#include "formats/netpbm_io.h"
#include "formats/png_io.h"
#include "document/file_probe.h"
#include "psdfilter.h"
#include "document/refusal_reason.h"
#include "files/replacing_file.h"
#include "rows/row_adapter.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

enum class OutputFormat { Png, Pam, Pbm, Pgm, Ppm };

OutputFormat chooseFormat(const ExportOptions &options) {
    if (options.format == "png") return OutputFormat::Png;
    if (options.format == "pam") return OutputFormat::Pam;
    if (options.out == "-") return OutputFormat::Pam;
    std::string extension = std::filesystem::path(options.out).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") return OutputFormat::Png;
    if (extension == ".pam") return OutputFormat::Pam;
    if (extension == ".pbm") return OutputFormat::Pbm;
    if (extension == ".pgm") return OutputFormat::Pgm;
    if (extension == ".ppm" || extension == ".pnm") return OutputFormat::Ppm;
    throw ToolError(options.out + ": unknown output format; use .png, .pam, .pbm, .pgm, .ppm or --format");
}

std::unique_ptr<RowSink> makeSink(OutputFormat format, FileStream &out, const PngSettings &png) {
    switch (format) {
    case OutputFormat::Png: return std::make_unique<PngRowWriter>(out, png);
    case OutputFormat::Pam: return std::make_unique<NetpbmRowWriter>(out, NetpbmFlavour::Pam);
    case OutputFormat::Pbm: return std::make_unique<NetpbmRowWriter>(out, NetpbmFlavour::Pbm);
    case OutputFormat::Pgm: return std::make_unique<NetpbmRowWriter>(out, NetpbmFlavour::Pgm);
    case OutputFormat::Ppm: return std::make_unique<NetpbmRowWriter>(out, NetpbmFlavour::Ppm);
    }
    return nullptr;
}

// The row callback: hands each row to the encoder as it arrives. Any value but
// FLT_SUCCESS stops the load; the adapter keeps the reason.
int32_t FLT_CALL storeExportRow(FltHostValue, HostBitmap *bitmap, const uint8_t *row, int32_t, int32_t rowIndex,
                                int32_t, FltHostValue userData) {
    auto *adapter = reinterpret_cast<LoadRowAdapter *>(userData);
    return adapter->takeRow(*bitmap, row, rowIndex) ? FLT_SUCCESS : FLT_WRITE_FAILED;
}

// Describes the rows to deliver in the host's layout, without storage. A depth
// the host has no layout for still goes to fltLoad, which refuses it itself; a
// row the host's 32-bit field cannot describe stops here, never loaded short.
void describeRows(HostBitmap &bitmap, const ImageFileInfo &info, const std::string &file) {
    if (hostBitmapInit(&bitmap, info.Width, info.Height, info.BitsPerPixel) == HOST_OK) return;
    const int64_t line = paddedRowBytes(std::max(info.Width, 0), std::max(info.BitsPerPixel, 0));
    if (line > INT32_MAX)
        throw fileError(file, "image too wide: a row of " + std::to_string(info.Width) + " pixels at " +
                                  std::to_string(info.BitsPerPixel) + " bits takes " + std::to_string(line) +
                                  " bytes, above the host's limit of " + std::to_string(INT32_MAX) + " bytes a row");
    bitmap.width = info.Width;
    bitmap.height = info.Height;
    bitmap.bitsPerPixel = info.BitsPerPixel;
    bitmap.bytesPerLine = static_cast<int32_t>(line);
}

}  // namespace

int runExport(const ExportOptions &options) {
    if (options.layer) return runLayerExport(options);
    // From here on the composite.
    const OutputFormat format = chooseFormat(options);
    const Probe probe = probeFile(options.file, std::nullopt);
    const DocumentFacts facts = readDocumentFacts(options.file);
    if (probe.status != FLT_SUCCESS)
        throw refusalError(options.file, probe.status, loadRefusalReason(facts, probe.status, false));
    if (zipCompressed(facts)) throw refusalError(options.file, FLT_UNSUPPORTED_COMPRESSION, "ZIP-compressed image data");
    const ImageFileInfo &info = probe.info;
    if (info.Width <= 0 || info.Height <= 0)
        throw fileError(options.file, "nothing to export: the image is " + std::to_string(info.Width) + " x " +
                                          std::to_string(info.Height) + " pixels");

    const bool toStdout = options.out == "-";
    std::optional<ReplacingFile> replacing;
    if (!toStdout) replacing.emplace(options.out, true);
    std::FILE *const made = replacing ? replacing->takeStream() : nullptr;
    FileStream out = made != nullptr ? FileStream(made, options.out)
                                     : FileStream(toStdout ? "-" : replacing->temporaryName(), FileStream::Mode::Write,
                                                  options.out);
    // The composite's extra channel may not be transparency; as stored, it is passed on as it is.
    std::unique_ptr<RowSink> encoder = makeSink(format, out, options.png);
    const std::unique_ptr<RowSink> sink =
        options.asStored ? std::move(encoder) : compositeAlpha(std::move(encoder), facts.firstExtraIsTransparency());

    RowFormat rows;
    rows.width = info.Width;
    rows.height = info.Height;
    rows.xDpi = info.XResolution;
    rows.yDpi = info.YResolution;
    LoadRowAdapter adapter(*sink, rows, options.file);

    host::OwnedBitmap bitmap;
    describeRows(*bitmap.get(), info, options.file);
    LoadRequest load{};
    load.FileName = options.file.c_str();
    load.Bitmap = bitmap.get();
    load.RowCallback = storeExportRow;
    load.UserData = reinterpret_cast<FltHostValue>(&adapter);
    const int32_t status = fltLoad(&load);

    if (!adapter.error().empty()) throw ToolError(adapter.error());
    if (status != FLT_SUCCESS)
        throw refusalError(options.file, status, loadRefusalReason(facts, status, false));
    if (adapter.rowsTaken() != info.Height)
        throw fileError(options.file, "the load ended after " + std::to_string(adapter.rowsTaken()) + " of " +
                                          std::to_string(info.Height) + " rows");
    sink->finish();
    out.close();
    if (replacing) replacing->commit();
    return kExitSuccess;
}

void checkExportFormat(const ExportOptions &options) { chooseFormat(options); }

std::unique_ptr<RowSink> makeExportSink(const ExportOptions &options, FileStream &out) {
    return makeSink(chooseFormat(options), out, options.png);
}

void describeLoadRows(HostBitmap &bitmap, const ImageFileInfo &info, const std::string &file) {
    describeRows(bitmap, info, file);
}

}  // namespace psdtool
