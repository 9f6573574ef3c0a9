/*
 * Turns a file's layers into entries for the renderer: the constructor describes them all, makes
 * one entry for each and has load() fetch the pixels of those that will be drawn. described_,
 * entries_ and pixels_ share one index, the layer's. The first failure is kept in failure_ as text
 * and ends the loading of pixels, though the remaining entries are still built. Callers therefore
 * check failure() before they use the entries.
 */
#include "document/file_layer_stack.h"

#include <cstring>

#include "bitmaps/layer_stack_composite.h"
#include "document/layer_compression.h"
#include "document/load_request.h"
#include "document/refusal_reason.h"
#include "host/host_raii.hpp"
#include "psd/psd_layout.h"
#include "report/status_text.h"
#include "report/tool_error.h"
#include "rows/layer_rows.h"

namespace psdtool {

namespace {

// "FLT_UNSUPPORTED_COMPRESSION (-15): ...: ZIP-compressed image data"
std::string causeOf(const DocumentFacts &facts, int32_t status, std::optional<int32_t> layer,
                    std::optional<uint16_t> layerCompression = std::nullopt) {
    const std::string reason = loadRefusalReason(facts, status, layer, layerCompression);
    return describeStatus(status) + (reason.empty() ? "" : ": " + reason);
}

}  // namespace

FileLayerStack::FileLayerStack(const std::string &file, const ImageFileInfo &document, const DocumentFacts &facts) {
    // Set before any layer is loaded, since load() picks the pixel layout and bit depth by it.
    // Every mode except grayscale counts as colour.
    colour_ = facts.header.colorMode != PSD_MODE_GRAYSCALE;
    described_ = describeLayers(file);
    if (described_.status != FLT_SUCCESS) {
        // The number of layers described serves as the index of the one that failed: after layers
        // 0 to 2, the cause is looked up for layer 3.
        failure_ = "its layers cannot be read (" + causeOf(facts, described_.status, static_cast<int32_t>(described_.layers.size())) + ")";
        return;
    }
    const size_t count = described_.layers.size();
    entries_.resize(count);
    pixels_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const ManifestLayer &d = described_.layers[i];
        StackEntry &e = entries_[i];
        // A group whose divider names no key blends by its record's key.
        e = stackEntryOf(d.look, {d.mask.has_value(), d.effects, d.type, d.vectorMask}, d.look.blendMode);
        e.fillOpacity = d.look.fillOpacity;
        // Groups, hidden layers and layers without area keep entries without loaded pixels.
        if (e.kind == StackEntryKind::Layer && !e.hidden && d.width > 0 && d.height > 0 && failure_.empty())
            load(file, document, facts, i);
    }
}

std::string FileLayerStack::label(size_t i) const { return layerLabel(i, described_.layers[i]); }

// The entry receives its pixels only after all rows have been checked; both failure paths return
// earlier and leave a message in failure_.
void FileLayerStack::load(const std::string &file, const ImageFileInfo &document, const DocumentFacts &facts,
                          size_t i) {
    const auto index = static_cast<int32_t>(i);
    const std::string source = file + " (" + label(i) + ")";
    // The walk passed the probe's checks for every layer: its size is what a
    // probe of the layer would report, without reading every record again.
    ImageFileInfo info = document;
    info.Width = described_.layers[i].width;
    info.Height = described_.layers[i].height;
    // Layers come at 8 bits a channel whatever the document's depth.
    info.BitsPerPixel = colour_ ? 24 : 8;
    host::OwnedBitmap transparency;
    LayerInfo layer{};
    layer.size = FLT_LAYER_INFO_SIZE;
    layer.transparencyBitmap = transparency.get();
    std::optional<LayerRows> rows;
    std::vector<uint8_t> &pixels = pixels_[i];
    const StackPixelLayout layout = colour_ ? StackPixelLayout::Rgba : StackPixelLayout::GreyAlpha;
    // The layout's enumerator value is used as the number of bytes per pixel.
    const size_t rowBytes = static_cast<size_t>(info.Width) * static_cast<size_t>(layout);
    try {
        pixels.resize(rowBytes * static_cast<size_t>(info.Height));
        const LoadOutcome load = loadRows(
            file, info, source,
            [&](const HostBitmap &bitmap, const uint8_t *row, int32_t y) {
                // Built at the first row, because the bit depth comes from the bitmap that arrives
                // with it. One converter then serves the rest of the layer.
                if (!rows) rows.emplace(loadRowFormat(info), bitmap.bitsPerPixel, *transparency.get(), source);
                // The row is placed by its y, so the result does not depend on the order in which
                // rows arrive.
                std::memcpy(pixels.data() + rowBytes * static_cast<size_t>(y), rows->convert(row, y), rowBytes);
            },
            &layer, index, &described_.places[i].location);
        layer.transparencyBitmap = nullptr;
        if (load.status != FLT_SUCCESS) {
            // The file is opened again for the compression word only when compression was the
            // cause; other refusals do without it.
            const std::optional<uint16_t> compression =
                load.status == FLT_UNSUPPORTED_COMPRESSION ? unreadLayerCompression(file, described_.places[i])
                                                           : std::nullopt;
            failure_ = label(i) + " cannot be loaded (" + causeOf(facts, load.status, index, compression) + ")";
            return;
        }
        // Inside the try block, so that a ToolError from this check also ends up in failure_
        // instead of leaving the constructor.
        checkAllRowsTaken(source, load.rowsTaken, info.Height);
    } catch (const ToolError &error) {
        layer.transparencyBitmap = nullptr;
        failure_ = label(i) + " cannot be loaded (" + error.what() + ")";
        return;
    }
    entries_[i].pixels = StackPixels::fromBuffer(pixels.data(), info.Width, info.Height, layout);
}

}  // namespace psdtool
