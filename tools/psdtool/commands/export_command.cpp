#include "commands/export_command.h"

#include <iostream>

#include "document/composite_export.h"
#include "document/layer_export.h"
#include "report/tool_error.h"

namespace psdtool {

int runExport(const ExportOptions &options) {
    const OutputFormat format = chooseOutputFormat(options.out, options.format);
    if (!options.layer) {
        exportComposite(options.file, options.out, OutputName::Typed, format, options.asStored);
        return kExitSuccess;
    }
    const LayerExport result = exportLayer(options.file, *options.layer, options.out, OutputName::Typed, format, options.file);
    if (result.empty)
        std::cerr << "psdtool: " << options.file << ": layer " << *options.layer << " is empty (" << result.width
                  << " x " << result.height << " pixels); nothing written\n";
    return kExitSuccess;
}

}  // namespace psdtool
