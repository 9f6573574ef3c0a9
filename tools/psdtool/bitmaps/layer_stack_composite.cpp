/*
 * Flattens a layer stack onto white. `renderStack` turns each layer into a StackEntry through
 * `stackEntryOf` and gives those with pixels a row callback backed by a SavedLayerRows. The
 * renderer builds its tree from the entries, reports what it cannot draw, and otherwise pulls rows
 * through the callbacks while each finished row is copied into the bitmap. Entries, host records
 * and row readers are referred to by address, so their vectors must outlive the renderer and keep
 * their size.
 */
#include "bitmaps/layer_stack_composite.h"

#include <cstring>

#include "report/tool_error.h"

namespace psdtool {

namespace {

// One layer of the save as the renderer reads it: each row of the host
// bitmap (grey or palette, 24- or 32-bit colour) and its transparency turned
// into grey + alpha or RGBA in a row of its own.
class SavedLayerRows {
public:
    // The value of `layout` is also the bytes per pixel: 2 for grey with alpha, 4 for RGBA.
    // `pixels` is held by reference, so the caller's record must stay in place.
    SavedLayerRows(const HostBitmap &pixels, const HostBitmap *alpha, StackPixelLayout layout)
        : pixels_(pixels), alpha_(alpha), layout_(layout),
          row_(static_cast<size_t>(pixels.width) * static_cast<size_t>(layout)) {}

    // Returns one buffer that the next call overwrites, so a row must be used up before another is
    // asked for. `y` counts from the layer's own top, not the canvas.
    const uint8_t *row(int32_t y) {
        const uint8_t *in = pixels_.pixels + static_cast<size_t>(y) * static_cast<size_t>(pixels_.bytesPerLine);
        const uint8_t *a = alpha_ != nullptr && alpha_->pixels != nullptr
                               ? alpha_->pixels + static_cast<size_t>(y) * static_cast<size_t>(alpha_->bytesPerLine)
                               : nullptr;
        const auto n = static_cast<size_t>(layout_);
        uint8_t *out = row_.data();
        for (int32_t x = 0; x < pixels_.width; ++x, out += n) {
            uint8_t rgb[3];
            colourAt(in, x, rgb);
            if (layout_ == StackPixelLayout::Rgba)
                std::memcpy(out, rgb, 3);
            else
                out[0] = rgb[0];
            // Alpha is the last byte, at offset 1 for grey and 3 for RGBA.
            out[n - 1] = a != nullptr ? a[x] : 255;
        }
        return row_.data();
    }

private:
    void colourAt(const uint8_t *row, int32_t x, uint8_t rgb[3]) const {
        switch (pixels_.bitsPerPixel) {
        case 24: std::memcpy(rgb, row + 3 * x, 3); return;
        case 32: std::memcpy(rgb, row + 4 * x, 3); return;
        default: {
            // Palette entries are four bytes with red third: index 5 starts at byte 20 and has its
            // red at byte 22.
            const uint8_t *entry = pixels_.palette + 4 * row[x];
            rgb[0] = entry[2];
            rgb[1] = entry[1];
            rgb[2] = entry[0];
        }
        }
    }

    const HostBitmap &pixels_;
    const HostBitmap *alpha_;
    StackPixelLayout layout_;
    std::vector<uint8_t> row_;
};

}  // namespace

StackEntry stackEntryOf(const LayerLook &look, const LayerFeatures &features, const std::array<char, 4> &groupKey) {
    StackEntry e;
    switch (look.kind) {
    case LayerKind::GroupOpen: e.kind = StackEntryKind::GroupOpen; break;
    case LayerKind::GroupClosed: e.kind = StackEntryKind::GroupClosed; break;
    case LayerKind::GroupEnd: e.kind = StackEntryKind::GroupEnd; break;
    case LayerKind::Layer: e.kind = StackEntryKind::Layer; break;
    }
    e.left = look.left;
    e.top = look.top;
    e.opacity = look.opacity;
    e.clipping = look.clipping != 0;
    e.hidden = look.hidden();
    e.blendKey = look.blendMode;
    if (e.kind == StackEntryKind::GroupOpen || e.kind == StackEntryKind::GroupClosed)
        e.blendKey = look.sectionBlendMode.value_or(groupKey);
    e.hasMask = features.hasMask;
    e.hasEffects = features.hasEffects;
    e.isType = features.isType;
    e.hasVectorMask = features.hasVectorMask;
    return e;
}

StackComposite renderStack(const LayerStack &stack, int32_t width, int32_t height, bool colour) {
    std::vector<HostBitmap> items(stack.size());
    std::vector<std::unique_ptr<SavedLayerRows>> rows(stack.size());
    std::vector<StackEntry> entries(stack.size());
    for (size_t i = 0; i < stack.size(); ++i) {
        // The save writes 'pass' for a group whose divider names no key; fill opacity it does not write.
        StackEntry &e = entries[i];
        e = stackEntryOf(stack.look(i), stack.features(i), {'p', 'a', 's', 's'});
        items[i] = stack.item(i);
        // Skipped entries keep an empty row callback, but stay in the list because the renderer
        // matches groups and clipping by position.
        if (e.kind != StackEntryKind::Layer || items[i].pixels == nullptr || items[i].width <= 0 ||
            items[i].height <= 0)
            continue;
        // A grey layer on a colour canvas gives the same level to every channel.
        const bool greyLayer = !stack.hasColour(i);
        // A colour layer stays RGBA even for a grey canvas, so the renderer reports it as a
        // problem instead of converting it.
        const StackPixelLayout own = greyLayer ? StackPixelLayout::GreyAlpha : StackPixelLayout::Rgba;
        rows[i] = std::make_unique<SavedLayerRows>(items[i], stack.transparency(i), own);
        SavedLayerRows *source = rows[i].get();
        e.pixels = {items[i].width, items[i].height, own, [source](int32_t y) { return source->row(y); }};
    }

    StackComposite result;
    LayerStackRenderer renderer(entries, {width, height, colour}, StackBackdrop::White);
    result.problems = renderer.problems();
    // The problems are already copied, so the caller gets the reasons along with a bitmap without
    // storage.
    if (!renderer.canRender()) return result;
    if (result.bitmap.create(width, height, colour ? 24 : 8) != HOST_OK || result.bitmap->pixels == nullptr)
        throw ToolError("no room for a " + std::to_string(width) + " x " + std::to_string(height) + " composite");
    if (!colour) {
        result.bitmap->colorCount = HOST_PALETTE_ENTRIES;
        hostBitmapGrayPalette(result.bitmap.get());
    }
    HostBitmap &out = *result.bitmap;
    // Rows are placed by `bytesPerLine`, which need not equal the renderer's packed row length.
    renderer.render([&out, &renderer](int32_t y, const uint8_t *row) {
        std::memcpy(out.pixels + static_cast<size_t>(y) * static_cast<size_t>(out.bytesPerLine), row,
                    renderer.rowBytes());
    });
    return result;
}

}  // namespace psdtool
