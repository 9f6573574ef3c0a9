// A document's picture made from its layer stack, 8 bits a channel: blend
// modes, opacity and fill opacity, clipping groups, hidden layers and groups
// (pass-through and isolated), over a transparent canvas that is then put on
// white or kept with its alpha. Rows come out one at a time, top first; only a
// few canvas rows of working storage are held beside the layers.
//
// The blending follows psd-tools' composite(): each source goes over the
// backdrop as alpha_s x ((1 - alpha_b) x Cs + alpha_b x B(Cb, Cs)), a group
// without pass-through starts from a transparent backdrop, a pass-through
// group's result has the backdrop taken out again, and a clipped layer is
// composited onto its base before the base is blended.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace psdtool {

// Samples of a layer's pixels, 8 bits each, alpha not premultiplied.
enum class StackPixelLayout {
    GreyAlpha = 2,  // grey level, alpha
    Rgba = 4,       // red, green, blue, alpha
};

struct StackPixels {
    int32_t width = 0;
    int32_t height = 0;
    StackPixelLayout layout = StackPixelLayout::Rgba;
    // Row y (0 .. height - 1) of `width` pixels; it needs to stay valid only
    // until the next call for the same layer. Each row is asked for once, in order.
    std::function<const uint8_t *(int32_t y)> row;

    // Pixels held in one buffer, rows `stride` bytes apart (0: packed).
    static StackPixels fromBuffer(const uint8_t *data, int32_t width, int32_t height, StackPixelLayout layout,
                                  size_t stride = 0);
};

// What a record of the layer list is, as the file stores it.
enum class StackEntryKind {
    Layer,
    GroupOpen,    // the top record of an expanded group: the group's own settings
    GroupClosed,  // the same for a collapsed group
    GroupEnd,     // the bottom record of a group (its end marker); its settings are not used
};

// One record of the layer list; the list is in file order, bottom first, so a
// group's GroupEnd comes before its layers and its GroupOpen or GroupClosed after them.
struct StackEntry {
    StackEntryKind kind = StackEntryKind::Layer;
    StackPixels pixels;  // Layer only; an empty layer has none
    int32_t left = 0;
    int32_t top = 0;
    uint8_t opacity = 255;
    uint8_t fillOpacity = 255;
    bool clipping = false;  // clipped to the nearest unclipped layer below it in the same group
    bool hidden = false;
    // A layer's blend key or, on GroupOpen / GroupClosed, the group's ('pass' for pass-through).
    std::array<char, 4> blendKey{'n', 'o', 'r', 'm'};
    // Features whose pixels the renderer does not have: such a layer is reported, not drawn.
    bool hasMask = false;  // an enabled layer mask
    bool hasEffects = false;
    bool isType = false;
    bool hasVectorMask = false;
    bool isAdjustment = false;
};

struct StackCanvas {
    int32_t width = 0;
    int32_t height = 0;
    bool colour = true;  // RGB; false: grey
};

enum class StackBackdrop {
    White,        // the result put on white: grey or red, green, blue
    Transparent,  // the result with its alpha: grey, alpha or red, green, blue, alpha
};

// Why a layer cannot be rendered.
enum class Unrenderable {
    LayerMask,
    Effects,
    Type,
    VectorMask,
    Adjustment,
    BlendMode,        // a known mode this renderer does not draw (hue, saturation, colour, luminosity, dissolve)
    UnknownBlendKey,  // a key no mode has
    ColourInGreyDocument,  // RGBA pixels on a grey canvas
    UnmatchedGroup,   // a group marker without its partner
    NestingTooDeep,   // groups nested more than 256 deep
};

struct RenderProblem {
    size_t layer = 0;  // index into the entry list
    Unrenderable what = Unrenderable::BlendMode;
    std::array<char, 4> blendKey{};  // the key, for BlendMode and UnknownBlendKey
    bool operator==(const RenderProblem &) const = default;
};

class LayerStackRenderer {
public:
    // Keeps a reference to `entries`, which must outlive the renderer.
    LayerStackRenderer(const std::vector<StackEntry> &entries, StackCanvas canvas, StackBackdrop backdrop);
    ~LayerStackRenderer();
    LayerStackRenderer(const LayerStackRenderer &) = delete;
    LayerStackRenderer &operator=(const LayerStackRenderer &) = delete;

    // What keeps the visible stack from being rendered, bottom first; only
    // layers that would be drawn are looked at (hidden ones are not).
    const std::vector<RenderProblem> &problems() const { return problems_; }
    bool canRender() const { return problems_.empty(); }

    // Samples a pixel of the output: 1 or 3 on white, 2 or 4 transparent.
    int channels() const;
    size_t rowBytes() const { return static_cast<size_t>(canvas_.width) * static_cast<size_t>(channels()); }

    // The next canvas row, top first, valid until the next call; null after
    // the last row or when the stack cannot be rendered.
    const uint8_t *nextRow();

    // Every remaining row in order to `rowDone(y, row)`. Returns false (and
    // calls nothing) when the stack cannot be rendered.
    bool render(const std::function<void(int32_t y, const uint8_t *row)> &rowDone);

    struct Node;
    class Compositor;

private:
    StackCanvas canvas_;
    StackBackdrop backdrop_;
    std::vector<RenderProblem> problems_;
    std::unique_ptr<Node> root_;
    std::unique_ptr<Compositor> compositor_;
    int32_t nextY_ = 0;
    std::vector<uint8_t> out_;
};

}  // namespace psdtool
