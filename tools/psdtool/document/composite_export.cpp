#include "document/composite_export.h"

#include <memory>
#include <optional>

#include "document/document_facts.h"
#include "document/file_probe.h"
#include "document/load_request.h"
#include "document/refusal_reason.h"
#include "files/file_stream.h"
#include "files/replacing_file.h"
#include "report/tool_error.h"
#include "rows/composite_unmatte.h"
#include "rows/row_adapter.h"

namespace psdtool {

void exportComposite(const std::string &file, const std::string &out, OutputName outName, OutputFormat format,
                     bool asStored) {
    const Probe probe = probeFile(file, std::nullopt);
    const DocumentFacts facts = readDocumentFacts(file);
    if (probe.status != FLT_SUCCESS)
        throw refusalError(file, probe.status, loadRefusalReason(facts, probe.status, std::nullopt));
    if (zipCompressed(facts))
        throw refusalError(file, FLT_UNSUPPORTED_COMPRESSION,
                           loadRefusalReason(facts, FLT_UNSUPPORTED_COMPRESSION, std::nullopt));
    const ImageFileInfo &info = probe.info;
    if (info.Width <= 0 || info.Height <= 0)
        throw fileError(file, "nothing to export: the image is " + std::to_string(info.Width) + " x " +
                                  std::to_string(info.Height) + " pixels");

    const bool toStdout = out == "-";
    std::optional<ReplacingFile> replacing;
    if (!toStdout) replacing.emplace(out, outName);
    FileStream stream = replacing ? FileStream(replacing->takeStream(), out) : FileStream("-", FileStream::Mode::Write, out);
    // The composite's extra channel may not be transparency; as stored, it is passed on as it is.
    const std::unique_ptr<RowSink> sink = asStored ? makeRowSink(format, stream)
                                                   : compositeAlpha(makeRowSink(format, stream),
                                                                    facts.firstExtraIsTransparency());
    LoadRowAdapter adapter(*sink, loadRowFormat(info), file);
    const LoadOutcome load = loadRows(file, info, file, [&](const HostBitmap &bitmap, const uint8_t *row, int32_t) {
        adapter.takeRow(bitmap, row);
    });
    if (load.status != FLT_SUCCESS)
        throw refusalError(file, load.status, loadRefusalReason(facts, load.status, std::nullopt));
    checkAllRowsTaken(file, load.rowsTaken, info.Height);
    sink->finish();
    stream.close();
    if (replacing) replacing->commit();
}

}  // namespace psdtool
