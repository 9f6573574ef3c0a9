/*
 * Exports a PSD file's picture: exportComposite probes the file and reads its facts, then either
 * renders the layers or streams the stored composite. Both routes push rows through a RowSink into
 * an ExportTarget, finish the sink and only then commit, so an exception on the way leaves OUT
 * without its rename. A rendering that is turned down returns its reason before any target is
 * opened, which lets the stored composite still be written to the same output.
 */
#include "document/composite_export.h"

#include <memory>
#include <optional>

#include "bitmaps/layer_stack_renderer.h"
#include "bitmaps/render_problem_text.h"
#include "document/document_facts.h"
#include "document/file_layer_stack.h"
#include "document/file_probe.h"
#include "document/load_request.h"
#include "document/refusal_reason.h"
#include "files/file_stream.h"
#include "files/replacing_file.h"
#include "report/tool_error.h"
#include "rows/composite_unmatte.h"
#include "rows/row_adapter.h"

namespace psdtool {

namespace {

// Where the image goes: standard output, or a temporary file renamed over OUT
// once the image is complete.
class ExportTarget {
public:
    // For "-" replacing_ stays empty and the stream is standard output. Otherwise the stream takes
    // over the temporary file's own stream, while `out` still serves as the name it is given.
    ExportTarget(const std::string &out, OutputName outName) {
        if (out != "-") replacing_.emplace(out, outName);
        stream_ = replacing_ ? std::make_unique<FileStream>(replacing_->takeStream(), out)
                             : std::make_unique<FileStream>("-", FileStream::Mode::Write, out);
    }
    FileStream &stream() { return *stream_; }
    // The stream is closed before the rename, so that what appears under OUT's name is the
    // finished file. For standard output closing is all there is to do.
    void commit() {
        stream_->close();
        if (replacing_) replacing_->commit();
    }

private:
    std::optional<ReplacingFile> replacing_;  // before the stream: removed after it is closed
    std::unique_ptr<FileStream> stream_;
};

void writeStored(const std::string &file, const ImageFileInfo &info, const DocumentFacts &facts,
                 const std::string &out, OutputName outName, OutputFormat format, bool asStored) {
    // Tested before the target is opened, so a file refused for its compression starts no output.
    if (zipCompressed(facts))
        throw refusalError(file, FLT_UNSUPPORTED_COMPRESSION,
                           loadRefusalReason(facts, FLT_UNSUPPORTED_COMPRESSION, std::nullopt));
    ExportTarget target(out, outName);
    // The composite's extra channel may not be transparency; as stored, it is passed on as it is.
    const std::unique_ptr<RowSink> sink = asStored ? makeRowSink(format, target.stream())
                                                   : compositeAlpha(makeRowSink(format, target.stream()),
                                                                    facts.firstExtraIsTransparency());
    LoadRowAdapter adapter(*sink, loadRowFormat(info), file);
    const LoadOutcome load = loadRows(file, info, file, [&](const HostBitmap &bitmap, const uint8_t *row, int32_t) {
        adapter.takeRow(bitmap, row);
    });
    // The status comes before the row count: a refused load may also have delivered too few rows,
    // and the refusal's own reason is the more useful message.
    if (load.status != FLT_SUCCESS)
        throw refusalError(file, load.status, loadRefusalReason(facts, load.status, std::nullopt));
    checkAllRowsTaken(file, load.rowsTaken, info.Height);
    sink->finish();
    target.commit();
}

// The rendered stack, with alpha where the stored composite would have had it.
void writeRendered(LayerStackRenderer &renderer, const RowFormat &format, const std::string &out, OutputName outName,
                   OutputFormat outputFormat) {
    // Called only once the renderer has said it can render, because opening the target already
    // begins the output.
    ExportTarget target(out, outName);
    const std::unique_ptr<RowSink> sink = makeRowSink(outputFormat, target.stream());
    sink->begin(format);
    renderer.render([&sink](int32_t, const uint8_t *row) { sink->writeRow(row); });
    sink->finish();
    target.commit();
}

// Renders the layers of a file whose composite is not its picture; the
// reason it cannot, or empty once the image is written.
std::string renderLayers(const std::string &file, const ImageFileInfo &info, const DocumentFacts &facts,
                         const std::string &out, OutputName outName, OutputFormat format) {
    // Holds the pixel buffers the entries were built from, so it has to stay alive until the
    // rendering is over.
    const FileLayerStack layers(file, info, facts);
    // One layer that could not be loaded gives up the whole rendering; a picture silently lacking
    // that layer is never written.
    if (!layers.failure().empty()) return layers.failure();
    const bool alpha = facts.firstExtraIsTransparency();
    LayerStackRenderer renderer(layers.entries(), {info.Width, info.Height, layers.colour()},
                                alpha ? StackBackdrop::Transparent : StackBackdrop::White);
    // Problems are joined into one line, each led by its layer's label and parted by "; ", because
    // the caller puts the text in brackets inside its note.
    if (!renderer.canRender()) {
        std::string why;
        for (const RenderProblem &problem : renderer.problems())
            why += (why.empty() ? "" : "; ") + layers.label(problem.layer) + ": " + renderProblemText(problem);
        return why;
    }
    // The format starts from the one a load of the document would have, then takes the kind the
    // renderer delivers: a colour stack with transparency gives Rgba, a grey one without it Gray8.
    // The choice of alpha must match the backdrop given to the renderer above.
    RowFormat rows = loadRowFormat(info);
    rows.kind = layers.colour() ? (alpha ? RowKind::Rgba : RowKind::Rgb) : (alpha ? RowKind::GrayAlpha : RowKind::Gray8);
    writeRendered(renderer, rows, out, outName, format);
    return {};
}

}  // namespace

CompositeExport exportComposite(const std::string &file, const std::string &out, OutputName outName, OutputFormat format,
                                bool asStored) {
    const Probe probe = probeFile(file, std::nullopt);
    // Read before the probe's status is looked at, because the refusal's reason is worked out from
    // these facts.
    const DocumentFacts facts = readDocumentFacts(file);
    if (probe.status != FLT_SUCCESS)
        throw refusalError(file, probe.status, loadRefusalReason(facts, probe.status, std::nullopt));
    const ImageFileInfo &info = probe.info;
    if (info.Width <= 0 || info.Height <= 0)
        throw fileError(file, "nothing to export: the image is " + std::to_string(info.Width) + " x " +
                                  std::to_string(info.Height) + " pixels");

    CompositeExport result;
    result.compositeStored = facts.compositeStored();
    if (!result.compositeStored) {
        const std::string missing = file + ": the file holds no real composite image (its version information says so)";
        if (asStored) {
            result.note = missing + "; the stored image written is not the document's picture";
        } else if (const std::string why = renderLayers(file, info, facts, out, outName, format); why.empty()) {
            result.rendered = true;
            result.note = missing + "; the image written was rendered from its layers";
            return result;
        } else {
            result.note = missing + ", and it cannot be rendered from the layers (" + why +
                          "); the stored image written is not the document's picture";
        }
    }
    // Reached with a real composite, with `asStored`, or after a rendering that failed. In the
    // last two cases, when the file disowns its composite, the note already warns that this image
    // is not the picture.
    writeStored(file, info, facts, out, outName, format, asStored);
    return result;
}

}  // namespace psdtool
