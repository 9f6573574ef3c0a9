/*
 * Settles the output format, then exports either the composite or one chosen layer. Notes go to
 * standard error because an OUT of "-" puts the image itself on standard output.
 */
#include "commands/export_command.h"

#include <iostream>

#include "document/composite_export.h"
#include "document/layer_choice.h"
#include "document/layer_export.h"
#include "report/tool_error.h"

namespace psdtool {

int runExport(const ExportOptions &options) {
    const OutputFormat format = chooseOutputFormat(options.out, options.format, options.png);
    if (!options.layer) {
        const CompositeExport composite =
            exportComposite(options.file, options.out, OutputName::Typed, format, options.asStored);
        if (!composite.note.empty()) std::cerr << "psdtool: note: " << composite.note << "\n";
        return kExitSuccess;
    }
    const int32_t index = chooseLayer(options.file, *options.layer);
    const LayerExport result = exportLayer(options.file, index, options.out, OutputName::Typed, format, options.file);
    // An empty layer is reported but counts as success, so a script sees status 0 although no
    // image was written.
    if (result.empty)
        std::cerr << "psdtool: " << options.file << ": layer " << index << " is empty (" << result.width
                  << " x " << result.height << " pixels); nothing written\n";
    return kExitSuccess;
}

}  // namespace psdtool
