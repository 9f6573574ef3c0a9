#include "document/layer_export.h"

#include <memory>
#include <optional>
#include <utility>

#include "document/document_facts.h"
#include "document/file_probe.h"
#include "document/layer_compression.h"
#include "document/load_request.h"
#include "document/refusal_reason.h"
#include "files/file_stream.h"
#include "files/replacing_file.h"
#include "host/host_raii.hpp"
#include "psd/psd_layout.h"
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

// The compression a refused layer is stored with. Without its place (a
// single export) the layers are described for it: once, on a refusal only.
std::optional<uint16_t> refusedCompression(const std::string &file, const LayerTarget &target, int32_t status) {
    if (status != FLT_UNSUPPORTED_COMPRESSION) return std::nullopt;
    if (target.place != nullptr) return unreadLayerCompression(file, *target.place);
    const LayerDescriptions described = describeLayers(file);
    const auto index = static_cast<size_t>(target.index);
    return index < described.places.size() ? unreadLayerCompression(file, described.places[index]) : std::nullopt;
}

}  // namespace

int32_t layerDepth(const DocumentFacts &facts) {
    const bool grey = facts.header.colorMode == PSD_MODE_GRAYSCALE || facts.header.colorMode == PSD_MODE_BITMAP;
    return grey ? 8 : 24;
}

LayerExport exportDescribedLayer(const std::string &file, const ImageFileInfo &document, const DocumentFacts &facts,
                                 const LayerTarget &target, const std::string &out, OutputName outName,
                                 OutputFormat format, const std::string &source) {
    ImageFileInfo info = document;
    info.Width = target.width;
    info.Height = target.height;
    if (target.described) info.BitsPerPixel = layerDepth(facts);

    LayerExport result;
    result.width = target.width;
    result.height = target.height;
    // An empty rectangle has nothing to load; one turned inside out goes to the
    // load, whose status says what is wrong with it.
    if ((target.width == 0 || target.height == 0) && target.width >= 0 && target.height >= 0) {
        result.empty = true;
        result.look.left = target.left;
        result.look.top = target.top;
        return result;
    }
    host::OwnedBitmap transparency;
    LayerOutput output(out, outName, format, loadRowFormat(info), *transparency.get(), source);
    LayerInfo layer{};
    layer.size = FLT_LAYER_INFO_SIZE;
    layer.transparencyBitmap = transparency.get();
    const LoadOutcome load = loadRows(
        file, info, source,
        [&](const HostBitmap &bitmap, const uint8_t *row, int32_t rowIndex) { output.take(bitmap, row, rowIndex); },
        &layer, target.index, target.place != nullptr && target.atPlace ? &target.place->location : nullptr);
    layer.transparencyBitmap = nullptr;
    if (load.status != FLT_SUCCESS)
        throw refusalError(source, load.status,
                           loadRefusalReason(facts, load.status, target.index, refusedCompression(file, target, load.status)));
    result.look = lookOf(layer);
    result.look.left = target.left;
    result.look.top = target.top;
    checkAllRowsTaken(source, load.rowsTaken, info.Height);
    output.finish();
    return result;
}

LayerExport exportLayer(const std::string &file, int32_t index, const std::string &out, OutputName outName,
                        OutputFormat format, const std::string &source) {
    // An index the file does not have still goes to fltLoad, whose status tells why.
    const Probe probe = probeLayerDocument(file, index);
    const DocumentFacts facts = readDocumentFacts(file);
    if (probe.status != FLT_SUCCESS)
        throw refusalError(source, probe.status, loadRefusalReason(facts, probe.status, index));
    // Without layer `index` the probe described the composite: the load's status says why.
    const LayerTarget target{index, probe.info.Width, probe.info.Height, probe.layer.left, probe.layer.top,
                             probe.layerDescribed()};
    return exportDescribedLayer(file, probe.info, facts, target, out, outName, format, source);
}

}  // namespace psdtool
