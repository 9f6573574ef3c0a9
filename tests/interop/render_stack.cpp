// Renders a layer stack with psdtool's renderer for the peer test: a JSON
// description of the records (file order, bottom first) and raw 8-bit layer
// samples in, the canvas rows as raw samples out. What the renderer cannot
// draw is printed, one "layer N: what" a line, with exit status 3.
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bitmaps/layer_stack_renderer.h"

namespace {

using psdtool::StackEntryKind;

// Any other word, including the default "layer" that main passes, counts as a plain layer, so a
// misspelt kind is not reported.
StackEntryKind kindOf(const std::string &name) {
    if (name == "open") return StackEntryKind::GroupOpen;
    if (name == "closed") return StackEntryKind::GroupClosed;
    if (name == "end") return StackEntryKind::GroupEnd;
    return StackEntryKind::Layer;
}

// Reads in binary mode so that sample bytes arrive untranslated. The exception for a file that
// cannot be opened reaches the catch in main and becomes exit status 1.
std::vector<uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: render_stack STACK.json OUT.raw\n";
        return 2;
    }
    try {
        const nlohmann::json stack = nlohmann::json::parse(readFile(argv[1]));
        std::vector<std::vector<uint8_t>> samples;
        samples.reserve(stack["layers"].size());  // the entries point into these
        std::vector<psdtool::StackEntry> entries;
        for (const auto &l : stack["layers"]) {
            psdtool::StackEntry e;
            e.kind = kindOf(l.value("kind", "layer"));
            if (l.contains("pixels")) {
                samples.push_back(readFile(l["pixels"]));
                const auto layout = l.value("grey", false) ? psdtool::StackPixelLayout::GreyAlpha
                                                           : psdtool::StackPixelLayout::Rgba;
                // Only a pointer and the dimensions are passed on, so the file has to hold every
                // sample they imply: a 5 x 2 Rgba layer takes 40 bytes, a GreyAlpha one 20.
                e.pixels = psdtool::StackPixels::fromBuffer(samples.back().data(), l["width"], l["height"], layout);
            }
            // Each field absent from the JSON falls back to a plain visible layer: at the origin,
            // fully opaque, unclipped, with no mask or effects.
            e.left = l.value("left", 0);
            e.top = l.value("top", 0);
            e.opacity = l.value("opacity", 255);
            e.fillOpacity = l.value("fill", 255);
            e.clipping = l.value("clipping", false);
            e.hidden = l.value("hidden", false);
            // The four added spaces guarantee that copy_n finds four characters whatever the
            // length of the key: "ab" is stored as "ab" and two spaces, while a longer key is cut
            // to its first four.
            const std::string key = l.value("key", std::string("norm")) + "    ";
            std::copy_n(key.begin(), 4, e.blendKey.begin());
            e.hasMask = l.value("mask", false);
            e.hasEffects = l.value("effects", false);
            e.isType = l.value("type", false);
            e.hasVectorMask = l.value("vectorMask", false);
            e.isAdjustment = l.value("adjustment", false);
            entries.push_back(std::move(e));
        }
        const psdtool::StackCanvas canvas{stack["width"], stack["height"], stack.value("colour", true)};
        const auto backdrop =
            stack.value("transparent", false) ? psdtool::StackBackdrop::Transparent : psdtool::StackBackdrop::White;
        psdtool::LayerStackRenderer renderer(entries, canvas, backdrop);
        // Problems are listed before the decision to render, so they appear even when rendering
        // goes ahead. The kind of problem is printed as its enum number, followed by the four key
        // characters.
        for (const psdtool::RenderProblem &p : renderer.problems())
            std::cout << "layer " << p.layer << ": " << static_cast<int>(p.what) << " "
                      << std::string(p.blendKey.begin(), p.blendKey.end()) << "\n";
        // Leaving before the output stream is opened means a refused stack neither creates nor
        // truncates OUT.raw.
        if (!renderer.canRender()) return 3;
        std::ofstream out(argv[2], std::ios::binary);
        // The row number is ignored: rows land in the file in the order the renderer delivers
        // them, with nothing between them.
        renderer.render([&](int32_t, const uint8_t *row) {
            out.write(reinterpret_cast<const char *>(row), static_cast<std::streamsize>(renderer.rowBytes()));
        });
        // A failed open or write leaves the stream in a failed state that later writes do not
        // clear, so one test after the last row is enough to notice it.
        return out ? 0 : 1;
    } catch (const std::exception &error) {
        std::cerr << "render_stack: " << error.what() << "\n";
        return 1;
    }
}
