#include "bitmaps/layer_stack_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

namespace psdtool {

namespace {

enum class Mode {
    Normal, Multiply, Screen, Overlay, Darken, Lighten, Difference, Exclusion, ColourDodge, ColourBurn,
    LinearDodge, LinearBurn, HardLight, SoftLight, VividLight, LinearLight, PinLight, HardMix, Subtract,
    Divide, DarkerColour, LighterColour,
};

struct ModeKey {
    std::string_view key;
    Mode mode;
};

// 'pass' on a layer that is not a group blends as normal, as psd-tools has it.
constexpr ModeKey kModes[] = {
    {"norm", Mode::Normal},       {"pass", Mode::Normal},       {"mul ", Mode::Multiply},
    {"scrn", Mode::Screen},       {"over", Mode::Overlay},      {"dark", Mode::Darken},
    {"lite", Mode::Lighten},      {"diff", Mode::Difference},   {"smud", Mode::Exclusion},
    {"div ", Mode::ColourDodge},  {"idiv", Mode::ColourBurn},   {"lddg", Mode::LinearDodge},
    {"lbrn", Mode::LinearBurn},   {"hLit", Mode::HardLight},    {"sLit", Mode::SoftLight},
    {"vLit", Mode::VividLight},   {"lLit", Mode::LinearLight},  {"pLit", Mode::PinLight},
    {"hMix", Mode::HardMix},      {"fsub", Mode::Subtract},     {"fdiv", Mode::Divide},
    {"dkCl", Mode::DarkerColour}, {"lgCl", Mode::LighterColour},
};
constexpr std::string_view kUndrawnModes[] = {"hue ", "sat ", "colr", "lum ", "diss"};

std::string_view keyText(const std::array<char, 4> &key) { return {key.data(), key.size()}; }

std::optional<Mode> modeOf(const std::array<char, 4> &key) {
    for (const ModeKey &m : kModes)
        if (m.key == keyText(key)) return m.mode;
    return std::nullopt;
}

bool isPassThrough(const StackEntry &entry) { return keyText(entry.blendKey) == "pass"; }

// The separable modes, backdrop cb and source cs in 0 .. 1. The formulas are
// the W3C compositing ones where it has the mode; soft light, vivid light,
// hard mix and divide are psd-tools' (see the notes at each).
float multiply(float cb, float cs) { return cb * cs; }
float screen(float cb, float cs) { return cb + cs - cb * cs; }
float hardLight(float cb, float cs) { return cs > 0.5f ? screen(cb, 2 * cs - 1) : multiply(cb, 2 * cs); }
// psd-tools' threshold, kept to the same float expression so that the edges agree.
float hardMix(float cb, float cs) { return cb + 0.999999f * cs >= 1.0f ? 1.0f : 0.0f; }

float separable(Mode mode, float cb, float cs) {
    switch (mode) {
    case Mode::Normal: return cs;
    case Mode::Multiply: return multiply(cb, cs);
    case Mode::Screen: return screen(cb, cs);
    case Mode::Overlay: return hardLight(cs, cb);
    case Mode::Darken: return std::min(cb, cs);
    case Mode::Lighten: return std::max(cb, cs);
    case Mode::Difference: return std::fabs(cb - cs);
    case Mode::Exclusion: return cb + cs - 2 * cb * cs;
    case Mode::ColourDodge: return cb == 0 ? 0.0f : cs == 1 ? 1.0f : std::min(1.0f, cb / (1 - cs));
    case Mode::ColourBurn: return cb == 1 ? 1.0f : cs == 0 ? 0.0f : 1 - std::min(1.0f, (1 - cb) / cs);
    case Mode::LinearDodge: return std::min(1.0f, cb + cs);
    case Mode::LinearBurn: return std::max(0.0f, cb + cs - 1);
    case Mode::HardLight: return hardLight(cb, cs);
    // psd-tools (and the editor's documented behaviour): the square root for
    // every backdrop above a source of one half, where the W3C formula uses a
    // cubic for backdrops up to one quarter.
    case Mode::SoftLight:
        return cs <= 0.5f ? cb - (1 - 2 * cs) * cb * (1 - cb) : cb + (2 * cs - 1) * (std::sqrt(cb) - cb);
    // psd-tools renders vivid light as hard mix with the operands swapped.
    case Mode::VividLight: return hardMix(cs, cb);
    case Mode::LinearLight: return std::clamp(cb + 2 * cs - 1, 0.0f, 1.0f);
    case Mode::PinLight: return cs > 0.5f ? std::max(cb, 2 * cs - 1) : std::min(cb, 2 * cs);
    case Mode::HardMix: return hardMix(cb, cs);
    case Mode::Subtract: return std::max(0.0f, cb - cs);
    // A black source makes white, except over black (psd-tools divides by cs + 1e-9).
    case Mode::Divide: return cs == 0 ? (cb > 0 ? 1.0f : 0.0f) : std::min(1.0f, cb / cs);
    case Mode::DarkerColour:
    case Mode::LighterColour: break;  // whole pixels, below
    }
    return cs;
}

// Colour rows are planar: channel k of column x0 + i at [k * width + i].
// Working rows of one compositing context, over the columns [x0, x0 + width).
struct Context {
    int32_t x0 = 0, width = 0;
    std::vector<float> colour;       // not premultiplied
    std::vector<float> alpha;        // of everything composited so far, backdrop included
    std::vector<float> groupAlpha;   // of the sources alone
    std::vector<float> alpha0;       // the backdrop's (pass-through groups)
    std::vector<float> colour0;

    void size(int32_t left, int32_t w, int channels, bool passThrough) {
        x0 = left;
        width = w;
        colour.resize(static_cast<size_t>(w) * channels);
        alpha.resize(w);
        groupAlpha.resize(w);
        if (passThrough) {
            alpha0.resize(w);
            colour0.resize(static_cast<size_t>(w) * channels);
        }
    }
};

// What a source's alpha is multiplied by, in psd-tools' order, so that the
// weight of every source pixel has the same bits as there.
struct Weights {
    float opacity = 1, fill = 1;
};

float fraction(uint8_t v) { return static_cast<float>(v / 255.0); }

// A source row: `count` columns from canvas column x0, colour planes `stride` apart.
struct Source {
    int32_t x0 = 0, count = 0;
    const float *colour = nullptr;
    size_t stride = 0;
    const float *alpha = nullptr;
    Weights weights;
};

// Per-column figures of one compositing step, kept for the channel loops.
struct Scratch {
    std::vector<float> weight;   // the source's alpha with opacity and fill
    std::vector<float> inverse;  // 1 / the new alpha, 0 where nothing is left
    std::vector<float> pick;     // darker / lighter colour: 1 where the source pixel is taken

    void fit(size_t columns) {
        if (weight.size() >= columns) return;
        weight.resize(columns);
        inverse.resize(columns);
        pick.resize(columns);
    }
};

// A source over the context: alpha' = union(alpha, as); colour' =
// ((1 - as) alpha C + as ((1 - alpha) Cs + alpha B(C, Cs))) / alpha', clipped.
// The alphas first, then one channel at a time, so that the loops vectorise.
template <int N, class Blend>
void composite(Context &ctx, const Source &src, Scratch &scratch, Blend blend) {
    const size_t off = static_cast<size_t>(src.x0 - ctx.x0);
    const float opacity = src.weights.opacity, fill = src.weights.fill;
    float *__restrict a = ctx.alpha.data() + off;
    float *__restrict g = ctx.groupAlpha.data() + off;
    const float *__restrict as = src.alpha;
    float *__restrict weight = scratch.weight.data();
    float *__restrict inverse = scratch.inverse.data();
    for (int32_t i = 0; i < src.count; ++i) {
        const float s = as[i] * opacity * fill;
        const float out = a[i] + s - a[i] * s;
        weight[i] = s;
        inverse[i] = out > 0 ? 1.0f / out : 0.0f;
    }
    for (int k = 0; k < N; ++k) {
        float *__restrict c = ctx.colour.data() + static_cast<size_t>(k) * ctx.width + off;
        const float *__restrict cs = src.colour + k * src.stride;
        for (int32_t i = 0; i < src.count; ++i) {
            const float s = weight[i], b = a[i];
            const float v = (1 - s) * b * c[i] + s * ((1 - b) * cs[i] + b * blend(c[i], cs[i], i));
            // Nothing at all is white, as psd-tools has it.
            const float q = std::min(std::max(v * inverse[i], 0.0f), 1.0f);
            c[i] = inverse[i] > 0 ? q : 1.0f;
        }
    }
    for (int32_t i = 0; i < src.count; ++i) {
        const float s = weight[i];
        a[i] = a[i] + s - a[i] * s;
        g[i] = g[i] + s - g[i] * s;
    }
}

// For darker and lighter colour: 1 where the source's pixel is taken whole.
template <int N>
void pickWholePixels(const Context &ctx, const Source &src, bool darker, float *pick) {
    const size_t off = static_cast<size_t>(src.x0 - ctx.x0);
    auto weigh = [](const float *plane, size_t stride, int32_t i) {
        if constexpr (N == 1)
            return plane[i];
        else
            return 0.3f * plane[i] + 0.59f * plane[stride + i] + 0.11f * plane[2 * stride + i];
    };
    for (int32_t i = 0; i < src.count; ++i) {
        const float lb = weigh(ctx.colour.data() + off, static_cast<size_t>(ctx.width), i);
        const float ls = weigh(src.colour, src.stride, i);
        pick[i] = (darker ? ls < lb : ls > lb) ? 1.0f : 0.0f;
    }
}

template <int N, Mode M>
void compositeAs(Context &ctx, const Source &src, Scratch &scratch) {
    if constexpr (M == Mode::DarkerColour || M == Mode::LighterColour) {
        const float *pick = scratch.pick.data();
        pickWholePixels<N>(ctx, src, M == Mode::DarkerColour, scratch.pick.data());
        composite<N>(ctx, src, scratch, [pick](float cb, float cs, int32_t i) { return pick[i] != 0 ? cs : cb; });
    } else {
        composite<N>(ctx, src, scratch, [](float cb, float cs, int32_t) { return separable(M, cb, cs); });
    }
}

// `scratch` has room for the source's columns.
template <int N>
void compositeMode(Mode mode, Context &ctx, const Source &src, Scratch &scratch) {
    switch (mode) {
    case Mode::Normal: return compositeAs<N, Mode::Normal>(ctx, src, scratch);
    case Mode::Multiply: return compositeAs<N, Mode::Multiply>(ctx, src, scratch);
    case Mode::Screen: return compositeAs<N, Mode::Screen>(ctx, src, scratch);
    case Mode::Overlay: return compositeAs<N, Mode::Overlay>(ctx, src, scratch);
    case Mode::Darken: return compositeAs<N, Mode::Darken>(ctx, src, scratch);
    case Mode::Lighten: return compositeAs<N, Mode::Lighten>(ctx, src, scratch);
    case Mode::Difference: return compositeAs<N, Mode::Difference>(ctx, src, scratch);
    case Mode::Exclusion: return compositeAs<N, Mode::Exclusion>(ctx, src, scratch);
    case Mode::ColourDodge: return compositeAs<N, Mode::ColourDodge>(ctx, src, scratch);
    case Mode::ColourBurn: return compositeAs<N, Mode::ColourBurn>(ctx, src, scratch);
    case Mode::LinearDodge: return compositeAs<N, Mode::LinearDodge>(ctx, src, scratch);
    case Mode::LinearBurn: return compositeAs<N, Mode::LinearBurn>(ctx, src, scratch);
    case Mode::HardLight: return compositeAs<N, Mode::HardLight>(ctx, src, scratch);
    case Mode::SoftLight: return compositeAs<N, Mode::SoftLight>(ctx, src, scratch);
    case Mode::VividLight: return compositeAs<N, Mode::VividLight>(ctx, src, scratch);
    case Mode::LinearLight: return compositeAs<N, Mode::LinearLight>(ctx, src, scratch);
    case Mode::PinLight: return compositeAs<N, Mode::PinLight>(ctx, src, scratch);
    case Mode::HardMix: return compositeAs<N, Mode::HardMix>(ctx, src, scratch);
    case Mode::Subtract: return compositeAs<N, Mode::Subtract>(ctx, src, scratch);
    case Mode::Divide: return compositeAs<N, Mode::Divide>(ctx, src, scratch);
    case Mode::DarkerColour: return compositeAs<N, Mode::DarkerColour>(ctx, src, scratch);
    case Mode::LighterColour: return compositeAs<N, Mode::LighterColour>(ctx, src, scratch);
    }
}

struct Span {
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    int32_t width() const { return x1 - x0; }
    bool holdsRow(int32_t y) const { return y >= y0 && y < y1; }
};

Span unite(const Span &a, const Span &b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::max(a.x1, b.x1), std::min(a.y0, b.y0), std::max(a.y1, b.y1)};
}

}  // namespace

StackPixels StackPixels::fromBuffer(const uint8_t *data, int32_t width, int32_t height, StackPixelLayout layout,
                                    size_t stride) {
    const size_t step = stride != 0 ? stride : static_cast<size_t>(width) * static_cast<size_t>(layout);
    return {width, height, layout, [data, step](int32_t y) { return data + static_cast<size_t>(y) * step; }};
}

// A layer or a group of the tree, with the layers clipped to it.
struct LayerStackRenderer::Node {
    const StackEntry *entry = nullptr;  // null for the document
    size_t index = 0;
    bool group = false;
    bool passThrough = false;
    Mode mode = Mode::Normal;
    Weights weights;
    std::vector<std::unique_ptr<Node>> children;  // a group's, bottom first
    std::vector<std::unique_ptr<Node>> clipped;   // bottom first
    Span span;  // of the canvas it can touch

    // The node's colour and alpha for the current row, over span's columns.
    std::vector<float> colour, alpha;
    Context context;  // a group's compositing; a base's with its clipped layers

    bool visible() const { return entry == nullptr || !entry->hidden; }
};

namespace {

using Node = LayerStackRenderer::Node;

class Renderer {
public:
    explicit Renderer(int channels) : channels_(channels) {}

    // Node's colour and alpha at row y; `backdrop` is the context it goes onto.
    void produce(Node &node, int32_t y, const Context &backdrop) {
        if (node.group)
            produceGroup(node, y, backdrop);
        else
            produceLayer(node, y);
        if (!node.clipped.empty()) applyClipped(node, y);
    }

    void apply(Context &ctx, Node &node, int32_t y) {
        if (!node.visible() || !node.span.holdsRow(y)) return;
        produce(node, y, ctx);
        const int32_t w = node.span.width();
        const Source src{node.span.x0, w, node.colour.data(), static_cast<size_t>(w), node.alpha.data(), node.weights};
        scratch_.fit(static_cast<size_t>(w));
        if (channels_ == 1)
            compositeMode<1>(node.mode, ctx, src, scratch_);
        else
            compositeMode<3>(node.mode, ctx, src, scratch_);
    }

    void produceGroup(Node &node, int32_t y, const Context &backdrop) {
        Context &ctx = node.context;
        const size_t w = static_cast<size_t>(ctx.width), n = static_cast<size_t>(channels_);
        const size_t from = static_cast<size_t>(ctx.x0 - backdrop.x0);
        if (node.passThrough) {
            for (size_t k = 0; k < n; ++k)
                std::copy_n(backdrop.colour.data() + k * static_cast<size_t>(backdrop.width) + from, w,
                            ctx.colour.data() + k * w);
            std::copy_n(backdrop.alpha.data() + from, w, ctx.alpha.data());
            std::copy_n(ctx.alpha.data(), w, ctx.alpha0.data());
            std::copy_n(ctx.colour.data(), w * n, ctx.colour0.data());
        } else {
            std::fill(ctx.colour.begin(), ctx.colour.end(), 1.0f);
            std::fill(ctx.alpha.begin(), ctx.alpha.end(), 0.0f);
        }
        std::fill(ctx.groupAlpha.begin(), ctx.groupAlpha.end(), 0.0f);
        for (auto &child : node.children) apply(ctx, *child, y);
        // The sources' own colour: a pass-through group takes its backdrop out again.
        std::copy_n(ctx.groupAlpha.data(), w, node.alpha.data());
        if (!node.passThrough) {
            std::copy_n(ctx.colour.data(), w * n, node.colour.data());
            return;
        }
        for (size_t k = 0; k < n; ++k)
            for (size_t i = 0; i < w; ++i) {
                const float a0 = ctx.alpha0[i], ag = ctx.groupAlpha[i];
                const float f = ag > 0 ? a0 / ag - a0 : 1 - a0;
                const float c = ctx.colour[k * w + i];
                node.colour[k * w + i] = std::clamp(c + (c - ctx.colour0[k * w + i]) * f, 0.0f, 1.0f);
            }
    }

    void produceLayer(Node &node, int32_t y) {
        const StackEntry &e = *node.entry;
        const StackPixels &p = e.pixels;
        const uint8_t *in = p.row(y - e.top) + static_cast<size_t>(node.span.x0 - e.left) * static_cast<size_t>(p.layout);
        const auto w = static_cast<size_t>(node.span.width());
        float *colour = node.colour.data();
        float *alpha = node.alpha.data();
        if (p.layout == StackPixelLayout::Rgba) {
            for (size_t i = 0; i < w; ++i) {
                for (size_t k = 0; k < 3; ++k) colour[k * w + i] = unit_[in[4 * i + k]];
                alpha[i] = unit_[in[4 * i + 3]];
            }
            return;
        }
        // Grey: the same level in every channel of a colour canvas.
        for (size_t i = 0; i < w; ++i) {
            for (size_t k = 0; k < static_cast<size_t>(channels_); ++k) colour[k * w + i] = unit_[in[2 * i]];
            alpha[i] = unit_[in[2 * i + 1]];
        }
    }

    // The clipped layers go onto the base's colour within the base's alpha;
    // the base keeps its alpha.
    void applyClipped(Node &base, int32_t y) {
        Context &ctx = base.context;
        const size_t w = static_cast<size_t>(ctx.width);
        std::copy_n(base.colour.data(), w * channels_, ctx.colour.data());
        std::copy_n(base.alpha.data(), w, ctx.alpha.data());
        std::fill(ctx.groupAlpha.begin(), ctx.groupAlpha.end(), 0.0f);
        for (auto &clip : base.clipped) apply(ctx, *clip, y);
        std::copy_n(ctx.colour.data(), w * channels_, base.colour.data());
    }

private:
    int channels_;
    Scratch scratch_;
    struct Unit {
        float value[256];
        Unit() {
            for (int v = 0; v < 256; ++v) value[v] = static_cast<float>(v) / 255.0f;
        }
        float operator[](uint8_t v) const { return value[v]; }
    } unit_;
};

// Rendering recurses once a group level: far deeper than any editor nests,
// still far from the stack's end (a file may hold 32767 group markers).
constexpr size_t kDeepestGroup = 256;

struct TreeBuilder {
    const std::vector<StackEntry> &entries;
    StackCanvas canvas;
    std::vector<RenderProblem> &problems;

    void report(size_t i, Unrenderable what, std::array<char, 4> key = {}) { problems.push_back({i, what, key}); }

    // The stack as groups, from file order: an end marker opens a group
    // (reading upwards), its open or closed record finishes it.
    std::unique_ptr<Node> build() {
        auto root = std::make_unique<Node>();
        root->group = true;
        std::vector<Node *> open{root.get()};
        std::vector<size_t> endMarkers;
        for (size_t i = 0; i < entries.size(); ++i) {
            const StackEntry &e = entries[i];
            switch (e.kind) {
            case StackEntryKind::GroupEnd: {
                if (open.size() > kDeepestGroup) {
                    report(i, Unrenderable::NestingTooDeep);
                    return root;
                }
                auto group = std::make_unique<Node>();
                group->group = true;
                Node *raw = group.get();
                open.back()->children.push_back(std::move(group));
                open.push_back(raw);
                endMarkers.push_back(i);
                break;
            }
            case StackEntryKind::GroupOpen:
            case StackEntryKind::GroupClosed:
                if (open.size() == 1) {
                    report(i, Unrenderable::UnmatchedGroup);
                    break;
                }
                open.back()->entry = &e;
                open.back()->index = i;
                open.pop_back();
                endMarkers.pop_back();
                break;
            case StackEntryKind::Layer: {
                auto layer = std::make_unique<Node>();
                layer->entry = &e;
                layer->index = i;
                open.back()->children.push_back(std::move(layer));
                break;
            }
            }
        }
        for (size_t marker : endMarkers) report(marker, Unrenderable::UnmatchedGroup);
        if (!problems.empty()) return root;
        attachClipped(*root);
        return root;
    }

    // Each clipped layer belongs to the nearest unclipped one below it in its
    // group; clipped layers with none below are drawn as ordinary layers.
    static void attachClipped(Node &group) {
        std::vector<std::unique_ptr<Node>> kept;
        for (auto &child : group.children) {
            if (child->group) attachClipped(*child);
            if (child->entry->clipping && !kept.empty() && !kept.back()->entry->clipping)
                kept.back()->clipped.push_back(std::move(child));
            else
                kept.push_back(std::move(child));
        }
        group.children = std::move(kept);
    }

    // Checks what is drawn, sets modes and the columns and rows each node can
    // touch (never past `limit`: a clipped layer stays within its base), and
    // makes the node's working rows. Returns the node's span.
    Span prepare(Node &node, int channels, const Span &limit) {
        if (node.entry != nullptr) check(node);
        node.span = {};
        if (node.entry == nullptr) {
            node.span = limit;
            for (auto &child : node.children)
                if (child->visible()) prepare(*child, channels, limit);
        } else if (node.group) {
            for (auto &child : node.children)
                if (child->visible()) node.span = unite(node.span, prepare(*child, channels, limit));
        } else {
            const StackEntry &e = *node.entry;
            const int64_t x0 = std::max<int64_t>(limit.x0, e.left), y0 = std::max<int64_t>(limit.y0, e.top);
            const int64_t x1 = std::min<int64_t>(limit.x1, int64_t{e.left} + e.pixels.width);
            const int64_t y1 = std::min<int64_t>(limit.y1, int64_t{e.top} + e.pixels.height);
            if (x0 < x1 && y0 < y1 && e.pixels.row)
                node.span = {static_cast<int32_t>(x0), static_cast<int32_t>(x1), static_cast<int32_t>(y0),
                             static_cast<int32_t>(y1)};
        }
        if (node.span.empty()) return node.span;
        for (auto &clip : node.clipped)
            if (clip->visible()) prepare(*clip, channels, node.span);
        const size_t w = static_cast<size_t>(node.span.width());
        node.colour.resize(w * channels);
        node.alpha.resize(w);
        if (node.group || !node.clipped.empty())
            node.context.size(node.span.x0, node.span.width(), channels, node.group && node.passThrough);
        return node.span;
    }

    void check(Node &node) {
        const StackEntry &e = *node.entry;
        const size_t i = node.index;
        if (e.hasMask) report(i, Unrenderable::LayerMask);
        if (e.hasEffects) report(i, Unrenderable::Effects);
        if (e.isType) report(i, Unrenderable::Type);
        if (e.hasVectorMask) report(i, Unrenderable::VectorMask);
        if (e.isAdjustment) report(i, Unrenderable::Adjustment);
        if (!node.group && e.pixels.layout == StackPixelLayout::Rgba && !canvas.colour && e.pixels.width > 0 &&
            e.pixels.height > 0)
            report(i, Unrenderable::ColourInGreyDocument);
        node.passThrough = node.group && isPassThrough(e);
        node.weights = {fraction(e.opacity), fraction(e.fillOpacity)};
        if (const auto mode = modeOf(e.blendKey)) {
            node.mode = *mode;
            return;
        }
        const bool known = std::find(std::begin(kUndrawnModes), std::end(kUndrawnModes), keyText(e.blendKey)) !=
                           std::end(kUndrawnModes);
        report(i, known ? Unrenderable::BlendMode : Unrenderable::UnknownBlendKey, e.blendKey);
    }
};

uint8_t toByte(float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); }

}  // namespace

class LayerStackRenderer::Compositor : public Renderer {
    using Renderer::Renderer;
};

LayerStackRenderer::LayerStackRenderer(const std::vector<StackEntry> &entries, StackCanvas canvas,
                                       StackBackdrop backdrop)
    : canvas_(canvas), backdrop_(backdrop) {
    canvas_.width = std::max(0, canvas_.width);
    canvas_.height = std::max(0, canvas_.height);
    TreeBuilder builder{entries, canvas_, problems_};
    root_ = builder.build();
    if (problems_.empty()) builder.prepare(*root_, canvas_.colour ? 3 : 1, {0, canvas_.width, 0, canvas_.height});
    std::stable_sort(problems_.begin(), problems_.end(),
              [](const RenderProblem &a, const RenderProblem &b) { return a.layer < b.layer; });
    out_.resize(rowBytes());
    compositor_ = std::make_unique<Compositor>(canvas_.colour ? 3 : 1);
}

LayerStackRenderer::~LayerStackRenderer() = default;

int LayerStackRenderer::channels() const {
    return (canvas_.colour ? 3 : 1) + (backdrop_ == StackBackdrop::Transparent ? 1 : 0);
}

const uint8_t *LayerStackRenderer::nextRow() {
    if (!canRender() || nextY_ >= canvas_.height) return nullptr;
    const int32_t y = nextY_++;
    const int n = canvas_.colour ? 3 : 1;
    Compositor &renderer = *compositor_;
    Node &root = *root_;
    Context &ctx = root.context;
    std::fill(ctx.colour.begin(), ctx.colour.end(), 1.0f);
    std::fill(ctx.alpha.begin(), ctx.alpha.end(), 0.0f);
    std::fill(ctx.groupAlpha.begin(), ctx.groupAlpha.end(), 0.0f);
    for (auto &child : root.children) renderer.apply(ctx, *child, y);
    uint8_t *out = out_.data();
    const size_t w = static_cast<size_t>(canvas_.width);
    const size_t step = static_cast<size_t>(channels());
    for (int k = 0; k < n; ++k) {
        const float *c = ctx.colour.data() + static_cast<size_t>(k) * w;
        if (backdrop_ == StackBackdrop::Transparent)
            for (size_t i = 0; i < w; ++i) out[i * step + k] = toByte(c[i]);
        else
            for (size_t i = 0; i < w; ++i) out[i * step + k] = toByte(c[i] * ctx.alpha[i] + (1 - ctx.alpha[i]));
    }
    if (backdrop_ == StackBackdrop::Transparent)
        for (size_t i = 0; i < w; ++i) out[i * step + n] = toByte(ctx.alpha[i]);
    return out;
}

bool LayerStackRenderer::render(const std::function<void(int32_t y, const uint8_t *row)> &rowDone) {
    if (!canRender()) return false;
    while (nextY_ < canvas_.height) {
        const int32_t y = nextY_;
        rowDone(y, nextRow());
    }
    return true;
}

}  // namespace psdtool
