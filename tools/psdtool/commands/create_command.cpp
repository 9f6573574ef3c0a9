/*
 * Chooses between the layered and the flat save, and refuses option combinations that the flat one
 * cannot honour before anything is saved.
 */
#include "commands/create_command.h"

#include "commands/flat_create.h"
#include "commands/layered_create.h"
#include "report/tool_error.h"
#include "report/usage_error.h"

namespace psdtool {

int runCreate(const CreateOptions &options) {
    if (!options.layers.empty() || options.manifest) return runLayeredCreate(options);
    if (options.keepComposite || options.strict)
        throw UsageError("create: --keep-composite and --strict go with --manifest");
    // The parser leaves IMAGE optional because layers can supply the picture, so its absence is
    // caught here.
    if (options.image.empty()) throw UsageError("create: IMAGE is required without --layer or --manifest");
    saveFlat(options.image, options);
    return kExitSuccess;
}

}  // namespace psdtool
