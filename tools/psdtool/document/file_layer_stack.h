// The layers of a PSD file loaded for the layer-stack renderer: every
// record's description and the pixels of each layer that is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bitmaps/layer_stack_renderer.h"
#include "document/document_facts.h"
#include "document/layer_descriptions.h"

namespace psdtool {

class FileLayerStack {
public:
    // Describes the layers of `file` (`document` its probe) and loads the
    // visible ones (8 bits a sample: grey + alpha for grey documents, RGBA
    // otherwise), each at its described place. What fails is kept in
    // `failure()`; the rest is still loaded.
    FileLayerStack(const std::string &file, const ImageFileInfo &document, const DocumentFacts &facts);
    FileLayerStack(const FileLayerStack &) = delete;
    FileLayerStack &operator=(const FileLayerStack &) = delete;

    const std::vector<StackEntry> &entries() const { return entries_; }
    const std::vector<ManifestLayer> &layers() const { return described_.layers; }
    // Grey documents render on a grey canvas.
    bool colour() const { return colour_; }
    // Why the stack could not be read or a drawn layer not loaded ("layer 3
    // "Blue": ...: ZIP-compressed"); empty when everything loaded.
    const std::string &failure() const { return failure_; }
    // 'layer 3 "Blue screen"': how messages name layer i (layer_descriptions.h).
    std::string label(size_t i) const;

private:
    void load(const std::string &file, const ImageFileInfo &document, const DocumentFacts &facts, size_t i);

    LayerDescriptions described_;
    std::vector<StackEntry> entries_;
    std::vector<std::vector<uint8_t>> pixels_;
    bool colour_ = true;
    std::string failure_;
};

}  // namespace psdtool
