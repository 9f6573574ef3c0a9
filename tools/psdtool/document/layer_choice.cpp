/*
 * Resolves the text given for a layer to an index. A whole number is returned without opening the
 * file; other text is compared with the names of the described layers and must match exactly one.
 * The failures list candidates with their labels, so that the user can pick an index.
 */
#include "document/layer_choice.h"

#include <charconv>
#include <vector>

#include "document/document_facts.h"
#include "document/layer_descriptions.h"
#include "document/refusal_reason.h"
#include "report/status_text.h"
#include "report/tool_error.h"
#include "report/usage_error.h"

namespace psdtool {

namespace {

// Enough to find the one meant; a file may have thousands.
constexpr size_t kCandidatesShown = 20;

// For 25 indices this lists the first 20 labels and ends with ", and 5 more".
std::string candidateList(const LayerDescriptions &described, const std::vector<int32_t> &indices) {
    std::string list;
    for (size_t i = 0; i < indices.size() && i < kCandidatesShown; ++i) {
        const auto index = static_cast<size_t>(indices[i]);
        list += (i == 0 ? "" : ", ") + layerLabel(index, described.layers[index]);
    }
    if (indices.size() > kCandidatesShown) list += ", and " + std::to_string(indices.size() - kCandidatesShown) + " more";
    return list;
}

ToolError notChosen(const std::string &file, const std::string &words) {
    return {file + ": " + words, FLT_LAYER_NOT_FOUND, words};
}

}  // namespace

int32_t chooseLayer(const std::string &file, const std::string &choice) {
    int32_t index = 0;
    // The number must use up the whole text: "12" is an index, "12a" a name. Digits too large for
    // 32 bits are also used up but set the error, so they are refused instead of being searched
    // for as a name. A layer actually named "12" can be reached only by its index.
    const auto [end, error] = std::from_chars(choice.data(), choice.data() + choice.size(), index);
    if (!choice.empty() && end == choice.data() + choice.size()) {
        if (error == std::errc()) return index;
        throw UsageError("--layer " + choice + ": not an index a file can have");
    }

    const LayerDescriptions described = describeLayers(file);
    // If the description failed partway, the layers it did yield are still searched.
    if (described.status != FLT_SUCCESS && described.layers.empty())
        throw refusalError(file, described.status,
                           loadRefusalReason(readDocumentFacts(file), described.status, std::nullopt));
    const std::vector<int32_t> named = layersNamed(described, choice);
    if (named.size() == 1) return named.front();
    const std::string quoted = "\"" + choice + "\"";
    if (named.empty()) {
        if (described.layers.empty()) throw notChosen(file, "no layer is named " + quoted + ": the file has no layers");
        std::vector<int32_t> all;
        for (size_t i = 0; i < described.layers.size(); ++i) all.push_back(static_cast<int32_t>(i));
        throw notChosen(file, "no layer is named " + quoted + "; the layers are " + candidateList(described, all));
    }
    throw notChosen(file, std::to_string(named.size()) + " layers are named " + quoted + " (" +
                              candidateList(described, named) + "); give the index instead");
}

}  // namespace psdtool
