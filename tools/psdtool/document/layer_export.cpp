#include "document/layer_export.h"

#include <memory>
#include <optional>
#include <utility>

#include "document/document_facts.h"
#include "document/file_probe.h"
#include "document/load_request.h"
#include "document/refusal_reason.h"
#include "files/file_stream.h"
#include "files/replacing_file.h"
#include "host/host_raii.hpp"
#include "report/tool_error.h"
#include "rows/layer_rows.h"

namespace psdtool {

namespace {

// The output side of one layer: the file appears only once rows arrive, so an
// empty layer or a refused load leaves nothing behind.
class LayerOutput {
public:
    LayerOutput(std::string out, OutputName outName, OutputFormat format, RowFormat rows,
                const HostBitmap &transparency, std::string source)
        : out_(std::move(out)), outName_(outName), format_(format), rowFormat_(std::move(rows)), transparency_(transparency),
          source_(std::move(source)) {}

    void take(const HostBitmap &bitmap, const uint8_t *row, int32_t rowIndex) {
        if (!sink_) open(bitmap.bitsPerPixel);
        sink_->writeRow(rows_->convert(row, rowIndex));
    }
    void finish() {
        sink_->finish();
        stream_->close();
        if (replacing_) replacing_->commit();
    }

private:
    void open(int32_t bitsPerPixel) {
        rows_.emplace(rowFormat_, bitsPerPixel, transparency_, source_);
        const bool toStdout = out_ == "-";
        if (toStdout) {
            stream_ = std::make_unique<FileStream>("-", FileStream::Mode::Write, out_);
        } else {
            replacing_.emplace(out_, outName_);
            stream_ = std::make_unique<FileStream>(replacing_->takeStream(), out_);
        }
        sink_ = makeRowSink(format_, *stream_);
        sink_->begin(rows_->format());
    }
    std::string out_;
    OutputName outName_;
    OutputFormat format_;
    RowFormat rowFormat_;
    const HostBitmap &transparency_;
    std::string source_;
    std::optional<LayerRows> rows_;
    std::optional<ReplacingFile> replacing_;  // before the stream: removed after it is closed
    std::unique_ptr<FileStream> stream_;
    std::unique_ptr<RowSink> sink_;
};

}  // namespace

LayerExport exportLayer(const std::string &file, int32_t index, const std::string &out, OutputName outName,
                        OutputFormat format, const std::string &source) {
    // An index the file does not have still goes to fltLoad, whose status tells why.
    const Probe probe = probeFile(file, index);
    const DocumentFacts facts = readDocumentFacts(file);
    if (probe.status != FLT_SUCCESS) throw refusalError(source, probe.status, loadRefusalReason(facts, probe.status, true));
    const ImageFileInfo &info = probe.info;

    host::OwnedBitmap transparency;
    LayerOutput output(out, outName, format, loadRowFormat(info), *transparency.get(), source);
    LayerInfo layer{};
    layer.size = FLT_LAYER_INFO_SIZE;
    layer.transparencyBitmap = transparency.get();
    const LoadOutcome load = loadRows(
        file, info, source,
        [&](const HostBitmap &bitmap, const uint8_t *row, int32_t rowIndex) { output.take(bitmap, row, rowIndex); },
        &layer, index);
    layer.transparencyBitmap = nullptr;
    if (load.status != FLT_SUCCESS) throw refusalError(source, load.status, loadRefusalReason(facts, load.status, true));

    LayerExport result;
    result.width = info.Width;
    result.height = info.Height;
    result.look = lookOf(layer);
    result.look.left = probe.layer.left;
    result.look.top = probe.layer.top;
    if (load.rowsTaken == 0 && probe.layerDescribed() && (info.Width == 0 || info.Height == 0)) {
        result.empty = true;
        return result;
    }
    checkAllRowsTaken(source, load.rowsTaken, info.Height);
    output.finish();
    return result;
}

}  // namespace psdtool
