#include "commands/layered_create.h"

#include <algorithm>
#include <iostream>
#include <optional>

#include "bitmaps/composite_from_layers.h"
#include "bitmaps/layer_stack.h"
#include "document/save_document.h"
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

// Every layer, in order, from the manifest or the --layer arguments.
void readLayers(const CreateOptions &options, LayerStack &stack, std::optional<Canvas> &canvas,
                std::optional<std::string> &composite) {
    if (options.manifest) {
        const Manifest manifest = readManifest(*options.manifest, options.allowOutside);
        canvas = Canvas{manifest.width, manifest.height};
        composite = manifest.composite;
        for (size_t i = 0; i < manifest.layers.size(); ++i) {
            const ManifestLayer &m = manifest.layers[i];
            stack.add(m.file ? readLayerImage(*m.file) : emptyLayerImage(), m.file.value_or("layer " + std::to_string(i)),
                      m.look);
        }
        return;
    }
    for (const LayerArgument &argument : options.layers)
        stack.add(readLayerImage(argument.file), argument.file, argument.look);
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

// The composite from the layers, when only normal, unclipped layers make it.
host::OwnedBitmap blendLayers(const LayerStack &stack, Canvas canvas, bool colour) {
    std::vector<BlendLayer> layers;
    std::vector<HostBitmap> items(stack.size());
    for (size_t i = 0; i < stack.size(); ++i) {
        const LayerLook &p = stack.look(i);
        if (!p.normalUnclipped())
            throw UsageError("create: " + stack.name(i) + " is not a normal unclipped layer (blend \"" +
                             std::string(p.blendMode.data(), 4) + "\", clipping " + std::to_string(p.clipping) +
                             "): give the composite IMAGE");
        items[i] = stack.item(i);
        layers.push_back({&items[i], stack.transparency(i), p.left, p.top, p.opacity});
    }
    return blendComposite(canvas.width, canvas.height, colour, layers);
}

// A composite image as the main bitmap: colour or grey or palette, no alpha.
host::OwnedBitmap readComposite(const std::string &name, bool &colour) {
    LayerImage image = readLayerImage(name);
    image.pixels->xResolution = image.xDpi.value_or(kDefaultDpi);
    image.pixels->yResolution = image.yDpi.value_or(kDefaultDpi);
    if (image.hasAlpha())
        std::cerr << "psdtool: note: " << displayNameOf(name)
                  << ": transparency dropped from the composite (the composite image holds no alpha channel)\n";
    colour = image.hasColour();
    if (image.pixels->bitsPerPixel == 32 &&
        !convertDepth(*image.pixels.get(), *image.pixels.get(), 24))
        throw fileError(name, "image too large for the host's memory");
    return std::move(image.pixels);
}

}  // namespace

int runLayeredCreate(const CreateOptions &options) {
    if (options.manifest && !options.layers.empty())
        throw UsageError("create: --manifest and --layer exclude each other");
    if (options.bitsPerPixel == 1) throw UsageError("create: --bpp 1 cannot hold layers; use 8 or 24");

    std::optional<Canvas> canvas;
    std::optional<std::string> compositeName;
    LayerStack stack;
    readLayers(options, stack, canvas, compositeName);
    if (!options.image.empty()) compositeName = options.image;

    bool layersHaveColour = false;
    for (size_t i = 0; i < stack.size(); ++i) layersHaveColour = layersHaveColour || stack.hasColour(i);

    host::OwnedBitmap main;
    bool compositeColour = layersHaveColour;
    if (compositeName) {
        main = readComposite(*compositeName, compositeColour);
    } else {
        if (!canvas || canvas->width <= 0 || canvas->height <= 0) canvas = canvasHoldingLayers(stack);
        main = blendLayers(stack, *canvas, layersHaveColour);
    }
    const int32_t depth = options.bitsPerPixel.value_or(layersHaveColour || compositeColour ? 24 : 8);
    if (depth == 8) {
        for (size_t i = 0; i < stack.size(); ++i)
            if (stack.hasColour(i))
                throw UsageError("create: --bpp 8 keeps grey layers only, and " + stack.name(i) +
                                 " has colour");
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
