/*
 * Turns the command line into one command run and its exit status. Options are bound to plain
 * structs on runCommandLine's stack, CLI11 fills them while parsing, and the struct of the chosen
 * command is then handed to its run function. Host limits are set after parsing and before the
 * first ledger reading, so the command runs under them and the ledger comparison covers the
 * command alone. Standard exceptions from a command stop in runGuarded, which prints them and
 * picks the status, while parse errors are answered apart, through CLI11's own exit.
 */
#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <optional>

#include "cli/option_checks.h"
#include "commands/create_command.h"
#include "commands/export_command.h"
#include "commands/info_command.h"
#include "commands/layers_command.h"
#include "formats/png_io.h"
#include "host/host_ledger.h"
#include "report/tool_error.h"
#include "report/usage_error.h"

#ifndef PSDTOOL_VERSION
#define PSDTOOL_VERSION "unknown"
#endif

namespace psdtool {

namespace {

// Replaces whatever status the command returned, so a command that fails and also leaves something
// held reports 3, not 1 or 2.
constexpr int kExitLedger = 3;  // only with --check-ledger: the host still holds something

struct GlobalOptions {
    // An empty optional means the option was not given, which differs from 0, the value that lifts
    // the cap.
    std::optional<uint64_t> maxAllocation;
    std::optional<uint64_t> maxMemory;
    bool checkLedger = false;
};

// Starts from the limits the host already has, so an option left out keeps its current value. With
// only --max-memory 1G, maxLiveBytes becomes 1073741824 and maxAllocation is written back
// unchanged.
void applyLimits(const GlobalOptions &options) {
    HostLimits limits{};
    hostLimitsGet(&limits);
    if (options.maxAllocation) limits.maxAllocation = *options.maxAllocation;
    if (options.maxMemory) limits.maxLiveBytes = *options.maxMemory;
    hostLimitsSet(&limits);
}

// The byte total is compared as well as the counts, so one block traded for a bigger one still
// shows up as a difference.
bool sameLedger(const HostLedger &a, const HostLedger &b) {
    return a.liveBlocks == b.liveBlocks && a.liveBytes == b.liveBytes && a.liveBitmaps == b.liveBitmaps &&
           a.openFiles == b.openFiles;
}

// Handlers are tried from top to bottom, so bad_alloc has to stay above std::exception, its base
// class, or its own message would never be printed. UsageError returns its status at once; the
// other handlers leave the try block and share kExitFailure. Something thrown that does not derive
// from std::exception passes through.
int runGuarded(const std::function<int()> &command) {
    try {
        return command();
    } catch (const UsageError &error) {
        std::cerr << "psdtool: " << error.what() << '\n';
        return kExitUsage;
    } catch (const ToolError &error) {
        std::cerr << "psdtool: " << error.what() << '\n';
    } catch (const std::bad_alloc &) {
        std::cerr << "psdtool: out of memory\n";
    } catch (const std::exception &error) {
        std::cerr << "psdtool: " << error.what() << '\n';
    }
    return kExitFailure;
}

// How PNG output is packed; offered where the build writes PNG.
void addPngOptions(CLI::App &command, PngSettings &png) {
    // Returning here leaves both options unregistered, so a build without PNG rejects --png-level
    // as unknown instead of silently ignoring it.
    if (!kPngBuiltIn) return;
    // The transformer swaps the word for its enum value before the conversion and refuses words
    // outside the map, so "SMALL" ends up as PngLevel::Small. The option text replaces the listing
    // of the map that help would otherwise show.
    command
        .add_option("--png-level", png.level,
                    "PNG packing: fast, default (about libpng's size, quickly) or small (slower, smallest)")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, PngLevel>{
                {"fast", PngLevel::Fast}, {"default", PngLevel::Default}, {"small", PngLevel::Small}},
            CLI::ignore_case))
        ->option_text("fast|default|small");
    // Zero is refused, so the default thread count is had only by leaving the option out.
    command.add_option("--threads", png.threads, "Threads packing PNG rows (default: one per processor)")
        ->check(CLI::Range(1u, 256u))
        ->option_text("N");
}

}  // namespace

int runCommandLine(int argc, char **argv) {
    // Help names only the formats this build reads and writes.
    const std::string formats = kPngBuiltIn ? "PNG or Netpbm" : "Netpbm";
    const std::string extensions = kPngBuiltIn ? ".png, .pam, .pbm, .pgm, .ppm" : ".pam, .pbm, .pgm, .ppm";
    CLI::App app{"psdtool: describe Photoshop (PSD) files, export them to " + formats + ", create them from images.\n"
                 "Exit status: 0 success, 1 the filter refused or failed (or a file could not be read or written), "
                 "2 usage error.",
                 "psdtool"};
    app.set_version_flag("--version", "psdtool " PSDTOOL_VERSION);
    // Exactly one command must be given; the dispatch after parsing relies on this when it takes
    // create as the case that remains.
    app.require_subcommand(1);
    // Subcommands copy this setting and the next one from the app when they are added, so both
    // must come before the first add_subcommand. Fallthrough lets a global option follow the
    // command, as in `psdtool info a.psd --max-memory 1G`.
    app.fallthrough();
    // "/tmp/x.psd" is a path, not an option, on every system.
    app.allow_windows_style_options(false);

    GlobalOptions global;
    // A transform may rewrite the text before it is converted, so 64K reaches the optional as
    // 65536. With check, the rewritten text would be dropped and the conversion would be given
    // "64K".
    app.add_option("--max-allocation", global.maxAllocation,
                   "Largest single host allocation, in bytes, K, M or G (0: no cap)")
        ->transform(byteSize());
    app.add_option("--max-memory", global.maxMemory, "Most memory the host may hold at once, in bytes, K, M or G (0: no cap)")
        ->transform(byteSize());
    // The empty group name keeps this flag out of the help text; it still parses as usual.
    app.add_flag("--check-ledger", global.checkLedger, "Exit 3 if the host still holds memory, bitmaps or files at the end")
        ->group("");

    InfoOptions info;
    CLI::App *infoCommand = app.add_subcommand("info", "Describe a PSD file as the filter's probe sees it");
    infoCommand->add_option("FILE", info.file, "PSD file")->required();
    CLI::Option *infoLayer = infoCommand->add_option(
        "--layer", info.layer, "Describe layer N (from 0), or the layer of that exact name, instead of the composite image");
    infoLayer->type_name("N|NAME");
    // Naming one layer and asking for all of them is a parse error, so runInfo does not get both
    // from here.
    infoCommand->add_flag("--layers", info.layers, "Describe every layer too (names, visibility, groups, masks); no image written")
        ->excludes(infoLayer);
    infoCommand->add_flag("--json", info.json, "Print one JSON object (also on failure)");

    ExportOptions exportOptions;
    CLI::App *exportCommand =
        app.add_subcommand("export", "Write the composite image of a PSD file as " + formats + " (PAM, PBM, PGM, PPM)");
    exportCommand->add_option("FILE", exportOptions.file, "PSD file")->required();
    exportCommand->add_option("OUT", exportOptions.out, "Output image (" + extensions + "); - writes PAM to stdout")
        ->required();
    // IsMember with ignore_case also rewrites the value to the spelling in the list: "PNG" is
    // stored as "png". Without the option the string stays empty, which leaves the choice to OUT's
    // extension.
    exportCommand->add_option("--format", exportOptions.format, "Output format, whatever OUT's extension")
        ->transform(CLI::IsMember(kPngBuiltIn ? std::vector<std::string>{"png", "pam"} : std::vector<std::string>{"pam"},
                                  CLI::ignore_case));
    exportCommand
        ->add_option("--layer", exportOptions.layer,
                     "Export layer N (from 0), or the layer of that exact name, instead of the composite, its "
                     "transparency as alpha")
        ->type_name("N|NAME");
    exportCommand->add_flag("--as-stored", exportOptions.asStored,
                            "The composite's samples as stored: its extra channel as alpha, colours still on white");
    addPngOptions(*exportCommand, exportOptions.png);

    LayersOptions layers;
    CLI::App *layersCommand = app.add_subcommand(
        "layers", "Write the composite and every layer of a PSD file as PNG files, with manifest.json describing them");
    layersCommand->add_option("FILE", layers.file, "PSD file")->required();
    layersCommand->add_option("OUTDIR", layers.outDir, "Folder to create or fill")->required();
    addPngOptions(*layersCommand, layers.png);

    CreateOptions create;
    CLI::App *createCommand =
        app.add_subcommand("create", "Save a " + formats + " image as a PSD file, flat or with layers");
    createCommand->add_option("OUT", create.out, "PSD file to write, ending in .psd (replaced only when the save succeeds)")
        ->required()
        ->check(psdOutputName());
    createCommand->add_option("IMAGE", create.image,
                              formats + " image; - reads stdin (with layers: the composite, else made from them)");
    std::vector<std::string> layerArguments;
    // Each --layer takes one word and repeats are all kept in order, so `--layer a.png --layer
    // b.png@5,7` gives two entries, a.png at the bottom. A vector option left at its defaults
    // would go on taking the words after it, OUT and IMAGE among them.
    createCommand->add_option("--layer", layerArguments, "A layer from FILE at LEFT,TOP (default 0,0), bottom first")
        ->type_name("FILE[@LEFT,TOP]")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    createCommand->add_option("--manifest", create.manifest, "Layers from the manifest.json `psdtool layers` wrote");
    createCommand->add_flag("--keep-composite", create.keepComposite,
                            "With --manifest: keep its composite even when its files changed (it may not show the edit)");
    createCommand->add_flag("--strict", create.strict,
                            "With --manifest: refuse what the file cannot keep (masks, effects, ...) instead of noting it");
    createCommand->add_flag("--allow-outside", create.allowOutside,
                            "The manifest may name files outside its folder (absolute, or through .. or links)");
    createCommand->add_option("--bpp", create.bitsPerPixel, "Bits per pixel: 1, 8 or 24 (default: from the image)")
        ->check(CLI::IsMember({1, 8, 24}));
    // Without --dpi the optional stays empty, so the save can tell that no resolution was asked
    // for and use the image's own before the default.
    createCommand->add_option("--dpi", create.dpi,
                              kPngBuiltIn ? "Resolution in dots per inch (default: the PNG's pHYs, else " +
                                                std::to_string(kDefaultDpi) + ")"
                                          : "Resolution in dots per inch (default " + std::to_string(kDefaultDpi) + ")")
        ->check(CLI::Range(1, 65535));

    // Runs before the parse so that a mistyped command is named in the message, instead of being
    // reported as a general parse error such as a missing subcommand.
    if (const auto word = unknownCommand(app, argc, argv)) {
        std::cerr << "psdtool: unknown command '" << *word << "' (psdtool --help lists the commands)\n";
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        // CLI11 reports --help and --version by throwing too, with exit code 0. exit prints the
        // help, version or error text, and its various nonzero codes are all folded into
        // kExitUsage.
        const int code = app.exit(error);
        return code == 0 ? kExitSuccess : kExitUsage;
    }

    applyLimits(global);
    HostLedger before{};
    hostLedgerRead(&before);
    // The --layer texts are parsed inside the guard because parseLayerArgument throws UsageError
    // on a bad position; outside it the exception would leave runCommandLine instead of giving
    // status 2.
    int status = runGuarded([&]() -> int {
        if (*infoCommand) return runInfo(info);
        if (*exportCommand) return runExport(exportOptions);
        if (*layersCommand) return runLayers(layers);
        for (const std::string &text : layerArguments) create.layers.push_back(parseLayerArgument(text));
        return runCreate(create);
    });
    if (global.checkLedger) {
        // Read once runGuarded has returned: by then the command's locals are destroyed, also
        // after an exception, so what they owned and released does not count as still held.
        HostLedger after{};
        hostLedgerRead(&after);
        if (!sameLedger(before, after)) {
            std::cerr << "psdtool: the host still holds " << after.liveBlocks - before.liveBlocks << " blocks, "
                      << after.liveBitmaps - before.liveBitmaps << " bitmaps, " << after.openFiles - before.openFiles
                      << " files\n";
            status = kExitLedger;
        }
    }
    return status;
}

}  // namespace psdtool
