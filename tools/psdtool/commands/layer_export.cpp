/*
 * Exports one layer by letting fltLoad push its rows through a callback into an encoder.
 * exportLayer probes the layer for its size and place, sets up the load request and, once the load
 * returns, decides between an error, an empty layer and a finished file. LayerOutput opens the
 * destination at the first row and makes it final only in finish, so rows must all have arrived
 * before that call. The callback and exportLayer share a RowContext, which carries an error
 * message past the filter's plain status codes.
 */
#include "commands/layer_export.h"

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "document/document_facts.h"
#include "files/file_stream.h"
#include "host/host_raii.hpp"
#include "rows/layer_rows.h"
#include "document/file_probe.h"
#include "document/refusal_reason.h"
#include "files/replacing_file.h"
#include "report/tool_error.h"

namespace psdtool {

namespace {

// The output side of one layer: the file appears only once rows arrive, so an
// empty layer or a refused load leaves nothing behind.
class LayerOutput {
public:
    // Keeps references to options and transparency, so both must outlive this object; exportLayer
    // declares its transparency bitmap first for that reason.
    LayerOutput(const ExportOptions &options, RowFormat format, const HostBitmap &transparency, std::string source)
        : options_(options), format_(std::move(format)), transparency_(transparency), source_(std::move(source)) {}

    void take(const HostBitmap &bitmap, const uint8_t *row, int32_t rowIndex) {
        // The encoder takes rows strictly from top to bottom. After rows 0 and 1 taken_ is 2, so
        // only row 2 is accepted next; a repeated, skipped or surplus row throws.
        if (rowIndex != taken_ || rowIndex >= format_.height) throw fileError(source_, "rows delivered out of order");
        // Opening waits for the first row because the bit depth the converter needs is taken from
        // the bitmap delivered with it.
        if (!sink_) open(bitmap.bitsPerPixel);
        sink_->writeRow(rows_->convert(row, rowIndex));
        ++taken_;
    }
    // Needs at least one row taken, since sink_ is null before that. The encoder writes its ending
    // first, then the stream is closed, and only then does the complete file take the target's
    // place. For standard output there is nothing to commit.
    void finish() {
        sink_->finish();
        stream_->close();
        if (replacing_) replacing_->commit();
    }
    int32_t rowsTaken() const { return taken_; }

private:
    void open(int32_t bitsPerPixel) {
        rows_.emplace(format_, bitsPerPixel, transparency_, source_);
        const bool toStdout = options_.out == "-";
        if (toStdout) {
            stream_ = std::make_unique<FileStream>("-", FileStream::Mode::Write, options_.out);
        } else {
            replacing_.emplace(options_.out, options_.outName);
            stream_ = std::make_unique<FileStream>(replacing_->takeStream(), options_.out);
        }
        sink_ = makeExportSink(options_, *stream_);
        sink_->begin(rows_->format());
    }
    const ExportOptions &options_;
    RowFormat format_;
    const HostBitmap &transparency_;
    std::string source_;
    std::optional<LayerRows> rows_;
    std::optional<ReplacingFile> replacing_;  // before the stream: removed after it is closed
    std::unique_ptr<FileStream> stream_;
    // Declared after the stream it writes to, so it is destroyed before it.
    std::unique_ptr<RowSink> sink_;
    int32_t taken_ = 0;
};

struct RowContext {
    LayerOutput &output;
    std::string error;  // why the last row was refused
};

// No exception may travel through fltLoad, so a failure becomes a status that reports the refusal
// to the filter, and its text waits in the context for exportLayer to throw again.
int32_t FLT_CALL storeLayerRow(FltHostValue, HostBitmap *bitmap, const uint8_t *row, int32_t, int32_t rowIndex, int32_t,
                               FltHostValue userData) {
    auto *context = reinterpret_cast<RowContext *>(userData);
    try {
        context->output.take(*bitmap, row, rowIndex);
        return FLT_SUCCESS;
    } catch (const std::exception &error) {
        context->error = error.what();
        return FLT_WRITE_FAILED;
    }
}

}  // namespace

LayerExport exportLayer(const ExportOptions &options, int32_t index, const std::string &source) {
    // Checked first, so an unusable output name fails before the PSD file is read.
    checkExportFormat(options);
    // An index the file does not have still goes to fltLoad, whose status tells why.
    const Probe probe = probeFile(options.file, index);
    const DocumentFacts facts = readDocumentFacts(options.file);
    if (probe.status != FLT_SUCCESS) throw refusalError(source, probe.status, loadRefusalReason(facts, probe.status, true));
    const ImageFileInfo &info = probe.info;

    LayerExport result;
    result.left = probe.layer.left;
    result.top = probe.layer.top;
    result.width = info.Width;
    result.height = info.Height;
    host::OwnedBitmap transparency;
    RowFormat format;
    format.width = info.Width;
    format.height = info.Height;
    format.xDpi = info.XResolution;
    format.yDpi = info.YResolution;
    LayerOutput output(options, format, *transparency.get(), source);
    RowContext context{output, {}};

    host::OwnedBitmap bitmap;
    describeLoadRows(*bitmap.get(), info, source);
    result.layer.size = FLT_LAYER_INFO_SIZE;
    result.layer.transparencyBitmap = transparency.get();
    LoadRequest load{};
    load.FileName = options.file.c_str();
    load.Bitmap = bitmap.get();
    load.RowCallback = storeLayerRow;
    // The callback casts this back to a RowContext, so the type must match there and context must
    // live until fltLoad returns.
    load.UserData = reinterpret_cast<FltHostValue>(&context);
    load.LayerIndex = index;
    load.Layer = &result.layer;
    const int32_t status = fltLoad(&load);
    // The bitmap belongs to this function while result is returned, so the pointer would dangle in
    // the caller's copy.
    result.layer.transparencyBitmap = nullptr;

    // Looked at before the status, because the callback's own message says more than the general
    // write failure it returned.
    if (!context.error.empty()) throw ToolError(context.error);
    if (status != FLT_SUCCESS) throw refusalError(source, status, loadRefusalReason(facts, status, true));
    // A layer counts as empty only when the probe found it and one of its sides is 0, such as 0 x
    // 12; no file has been opened then.
    if (output.rowsTaken() == 0 && probe.layerDescribed() && (info.Width == 0 || info.Height == 0)) {
        result.empty = true;
        return result;
    }
    // With 40 of 100 rows the commit is never reached. The second test matters when the height is
    // 0 but the layer was not described: 0 equals 0, and finish would run without an encoder.
    if (output.rowsTaken() != info.Height || output.rowsTaken() == 0)
        throw fileError(source, "the load ended after " + std::to_string(output.rowsTaken()) + " of " +
                                    std::to_string(info.Height) + " rows");
    output.finish();
    return result;
}

int runLayerExport(const ExportOptions &options) {
    const LayerExport result = exportLayer(options, *options.layer, options.file);
    if (result.empty)
        std::cerr << "psdtool: " << options.file << ": layer " << *options.layer << " is empty (" << result.width
                  << " x " << result.height << " pixels); nothing written\n";
    return kExitSuccess;
}

}  // namespace psdtool
