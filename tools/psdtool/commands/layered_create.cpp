#include "commands/layered_create.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "bitmaps/layer_stack.h"
#include "bitmaps/layer_stack_composite.h"
#include "bitmaps/render_problem_text.h"
#include "commands/flat_create.h"
#include "document/layer_descriptions.h"
#include "document/save_document.h"
#include "files/file_checksum.h"
#include "files/file_stream.h"
#include "formats/manifest.h"
#include "report/tool_error.h"
#include "report/usage_error.h"

namespace psdtool {

namespace {

struct Canvas {
    int32_t width = 0;
    int32_t height = 0;
};

std::string joined(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string fileNameOf(const std::string &path) { return std::filesystem::path(path).filename().string(); }

// What the manifest says the document had and the saved file will not: one
// line per kind, each naming its layers ('layer 3 "Blue screen": its mask is not kept').
class Losses {
public:
    void add(const std::string &what, const std::string &label) {
        if (labels_.find(what) == labels_.end()) order_.push_back(what);
        labels_[what].push_back(label);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const std::string &what : order_) out.push_back(joined(labels_.at(what)) + ": " + what);
        return out;
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, std::vector<std::string>> labels_;
};

void noteLosses(const ManifestLayer &m, const std::string &label, Losses &losses) {
    if (m.mask) losses.add("its mask is not kept", label);
    if (m.effects) losses.add("its effects are not kept", label);
    if (m.type) losses.add("its type is not kept (the rendered pixels are)", label);
    if (m.vectorMask) losses.add("its vector mask is not kept", label);
    if (m.look.fillOpacity != 255) losses.add("its fill opacity is not kept", label);
}

// The composite a manifest names, and why it may no longer show the layers.
struct GivenComposite {
    std::optional<std::string> file;
    std::vector<std::string> changed;  // the files edited since `layers` wrote them
    bool notThePicture = false;        // the source held no real composite
    bool stale() const { return notThePicture || !changed.empty(); }
};

// A file changed when its checksum no longer matches; a manifest that keeps
// checksums (a composite's) must keep one for every layer file too. One
// without any, written by hand or by an older psdtool, cannot be checked.
GivenComposite checkComposite(const Manifest &manifest) {
    GivenComposite given;
    given.file = manifest.composite;
    if (!given.file) return given;
    given.notThePicture = !manifest.compositeStored;
    const bool tracked = manifest.compositeChecksum.has_value();
    if (tracked && fileCrc32(*given.file) != *manifest.compositeChecksum) given.changed.push_back(fileNameOf(*given.file));
    for (const ManifestLayer &layer : manifest.layers) {
        if (!layer.file) continue;
        if (layer.checksum ? fileCrc32(*layer.file) != *layer.checksum : tracked)
            given.changed.push_back(fileNameOf(*layer.file));
    }
    return given;
}

// Every layer, in order, from the manifest or the --layer arguments.
void readLayers(const CreateOptions &options, const std::optional<Manifest> &manifest, LayerStack &stack,
                Losses &losses) {
    if (!manifest) {
        for (const LayerArgument &argument : options.layers)
            stack.add(readLayerImage(argument.file), argument.file, argument.look);
        return;
    }
    for (size_t i = 0; i < manifest->layers.size(); ++i) {
        const ManifestLayer &m = manifest->layers[i];
        const std::string label = layerLabel(i, m);
        LayerImage image = m.file ? readLayerImage(*m.file) : emptyLayerImage();
        if (image.reducedDepth) losses.add("its samples of more than 8 bits are reduced to 8", label);
        noteLosses(m, label, losses);
        stack.add(std::move(image), label, m.look, {m.mask.has_value(), m.effects, m.type, m.vectorMask});
    }
}

// The smallest canvas from 0,0 that holds every layer.
Canvas canvasHoldingLayers(const LayerStack &stack) {
    int64_t width = 0, height = 0;
    for (size_t i = 0; i < stack.size(); ++i) {
        const HostBitmap item = stack.item(i);
        if (item.width == 0 || item.height == 0) continue;
        width = std::max<int64_t>(width, int64_t{stack.look(i).left} + item.width);
        height = std::max<int64_t>(height, int64_t{stack.look(i).top} + item.height);
    }
    if (width <= 0 || height <= 0) throw UsageError("create: the layers cover no canvas from 0,0; give IMAGE");
    if (width > INT32_MAX || height > INT32_MAX) throw UsageError("create: the layers reach past the largest canvas");
    return {static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

// The composite rendered from the layers, or why it cannot be ("layer 2
// "Tint": its blend mode 'hue ' is not rendered").
struct Rendered {
    host::OwnedBitmap bitmap;
    std::string refusal;
};

Rendered renderLayers(const LayerStack &stack, Canvas canvas, bool colour) {
    StackComposite rendered = renderStack(stack, canvas.width, canvas.height, colour);
    std::vector<std::string> why;
    for (const RenderProblem &problem : rendered.problems)
        why.push_back(stack.name(problem.layer) + ": " + renderProblemText(problem));
    return {std::move(rendered.bitmap), joined(why)};
}

// A composite image as the main bitmap: colour or grey or palette, no alpha
// (transparency put on white, as a flat save does).
host::OwnedBitmap readComposite(const std::string &name, bool &colour) {
    LayerImage image = readLayerImage(name, Alpha::OnWhite);
    image.pixels->xResolution = image.xDpi.value_or(kDefaultDpi);
    image.pixels->yResolution = image.yDpi.value_or(kDefaultDpi);
    if (image.droppedAlpha)
        std::cerr << "psdtool: note: " << displayNameOf(name)
                  << ": transparency put on white in the composite (the composite image holds no alpha channel)\n";
    if (image.reducedDepth)
        std::cerr << "psdtool: note: " << displayNameOf(name) << ": samples of more than 8 bits reduced to 8 bits\n";
    colour = image.hasColour();
    return std::move(image.pixels);
}

// Why the manifest's composite is not used as it is.
std::string staleReason(const GivenComposite &given) {
    if (!given.changed.empty()) return joined(given.changed) + " changed";
    return fileNameOf(*given.file) + " comes from a file without a real composite (compositeStored false)";
}

}  // namespace

int runLayeredCreate(const CreateOptions &options) {
    if (options.manifest && !options.layers.empty())
        throw UsageError("create: --manifest and --layer exclude each other");
    if (!options.manifest && (options.keepComposite || options.strict))
        throw UsageError("create: --keep-composite and --strict go with --manifest");
    if (options.bitsPerPixel == 1 && !options.manifest)
        throw UsageError("create: --bpp 1 cannot hold layers; use 8 or 24");

    std::optional<Manifest> manifest;
    if (options.manifest) {
        manifest = readManifest(*options.manifest, options.allowOutside);
        if (options.keepComposite && !manifest->composite && options.image.empty())
            throw UsageError("create: --keep-composite: " + *options.manifest + " names no composite");
        if (manifest->layers.empty()) {
            // A document without layers comes back as the flat save of its composite.
            const std::string image = !options.image.empty() ? options.image : manifest->composite.value_or("");
            if (image.empty()) throw UsageError("create: " + *options.manifest + " has no layers and no composite; give IMAGE");
            saveFlat(image, options);
            return kExitSuccess;
        }
        if (options.bitsPerPixel == 1) throw UsageError("create: --bpp 1 cannot hold layers; use 8 or 24");
    }

    LayerStack stack;
    Losses losses;
    readLayers(options, manifest, stack, losses);
    std::vector<std::string> notes = losses.lines();
    if (manifest && !manifest->unknownKeys.empty())
        notes.push_back(*options.manifest + ": keys not known, ignored: " + joined(manifest->unknownKeys));
    if (options.strict && !notes.empty())
        throw ToolError("create: --strict: " + joined(notes) + "; nothing written");
    for (const std::string &note : notes) std::cerr << "psdtool: note: " << note << "\n";

    std::optional<Canvas> canvas;
    if (manifest) canvas = Canvas{manifest->width, manifest->height};
    bool layersHaveColour = false;
    for (size_t i = 0; i < stack.size(); ++i) layersHaveColour = layersHaveColour || stack.hasColour(i);

    // IMAGE always wins; then the manifest's composite while it still shows the layers; else a render.
    std::optional<std::string> compositeName;
    GivenComposite given;
    if (!options.image.empty()) {
        compositeName = options.image;
    } else if (manifest) {
        given = checkComposite(*manifest);
        if (given.file && (!given.stale() || options.keepComposite)) compositeName = given.file;
        if (given.stale() && options.keepComposite)
            std::cerr << "psdtool: warning: " << staleReason(given) << "; " << fileNameOf(*given.file)
                      << " kept as the composite (--keep-composite): it may not show the layers\n";
    }

    host::OwnedBitmap main;
    bool compositeColour = layersHaveColour;
    if (compositeName) {
        main = readComposite(*compositeName, compositeColour);
    } else {
        if (!canvas || canvas->width <= 0 || canvas->height <= 0) canvas = canvasHoldingLayers(stack);
        Rendered rendered = renderLayers(stack, *canvas, layersHaveColour);
        if (!rendered.refusal.empty()) {
            const std::string cause = given.file ? staleReason(given) + ", and the" : "the";
            throw ToolError("create: " + cause + " composite cannot be rendered from the layers (" + rendered.refusal +
                            "): give the composite IMAGE" +
                            (given.file ? ", or --keep-composite to keep " + fileNameOf(*given.file) +
                                              " (it may not show the layers)"
                                        : ""));
        }
        main = std::move(rendered.bitmap);
        if (given.file) std::cerr << "psdtool: note: " << staleReason(given) << ": the composite was rendered from the layers\n";
    }
    const int32_t depth = options.bitsPerPixel.value_or(layersHaveColour || compositeColour ? 24 : 8);
    if (depth == 8) {
        for (size_t i = 0; i < stack.size(); ++i)
            if (stack.hasColour(i))
                throw UsageError("create: --bpp 8 keeps grey layers only, and " + stack.name(i) + " has colour");
        // An 8-bit colour composite would make an indexed document, whose layers do not load.
        if (compositeName && compositeColour)
            throw UsageError("create: --bpp 8 with layers keeps a grey composite only, and " + *compositeName +
                             " has colour");
    }
    if (!compositeName) main->xResolution = main->yResolution = kDefaultDpi;
    if (options.dpi) main->xResolution = main->yResolution = *options.dpi;

    saveDocument(options.out, *main.get(), depth, &stack);
    return kExitSuccess;
}

}  // namespace psdtool
