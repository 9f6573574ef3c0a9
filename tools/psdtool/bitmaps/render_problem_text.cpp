/*
 * Turns a RenderProblem into a phrase for a message about a layer, quoting the blend key for the
 * two kinds of problem that carry one.
 */
#include "bitmaps/render_problem_text.h"

#include <cstdio>

namespace psdtool {

namespace {

// The key's four bytes, those that are not printable ASCII as \xNN.
std::string quotedKey(const std::array<char, 4> &key) {
    std::string text = "'";
    for (const char c : key) {
        // Plain char may be signed; a byte from 0x80 up would then be negative and print as more
        // than two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, as 5c in hex, so a backslash in the text is always the
        // start of an escape.
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        }
    }
    return text + "'";
}

}  // namespace

std::string renderProblemText(const RenderProblem &problem) {
    switch (problem.what) {
    case Unrenderable::LayerMask: return "it has a layer mask, which is not rendered";
    case Unrenderable::Effects: return "it has layer effects, which are not rendered";
    case Unrenderable::Type: return "it is a type layer, which is not rendered";
    case Unrenderable::VectorMask: return "it has a vector mask, which is not rendered";
    case Unrenderable::Adjustment: return "it is an adjustment layer, which is not rendered";
    case Unrenderable::BlendMode: return "its blend mode " + quotedKey(problem.blendKey) + " is not rendered";
    case Unrenderable::UnknownBlendKey: return "its blend key " + quotedKey(problem.blendKey) + " names no blend mode";
    case Unrenderable::ColourInGreyDocument: return "it has colour, and the document is grey";
    case Unrenderable::UnmatchedGroup: return "its group marker has no partner";
    case Unrenderable::NestingTooDeep: return "groups nest too deep to render";
    }
    // Reached only by a value outside the enumeration; having no default case lets compilers warn
    // when a new enumerator has no text.
    return "it cannot be rendered";
}

}  // namespace psdtool
