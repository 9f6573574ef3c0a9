// One layer of a PSD file written as a grey+alpha or RGBA image at the layer's
// own size: `psdtool export FILE OUT --layer N`, and each layer of `psdtool layers`.
#pragma once

#include <cstdint>
#include <string>

#include "document/document_facts.h"
#include "document/layer_descriptions.h"
#include "files/output_target.h"
#include "formats/layer_look.h"
#include "formats/output_format.h"
#include "psdfilter.h"

namespace psdtool {

struct LayerExport {
    bool empty = false;  // the layer's rectangle is empty: no row came, no file was made
    int32_t width = 0;   // the layer's size as the probe reports it
    int32_t height = 0;
    LayerLook look;      // place from the probe; opacity, clipping, blend key as the load left them
};

// A layer as known before its load: which one, its size and place.
struct LayerTarget {
    int32_t index = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
    // False when the file has no such layer and the probe described the
    // composite: the load is then asked at the composite's depth, so its status
    // says what a host asking as the probe said would meet.
    bool described = true;
    // Where fltDescribeLayers found it, when it did; with atPlace the load
    // reads that layer alone (fltLoadLayerAt).
    const LayerPlace *place = nullptr;
    bool atPlace = false;
};

// The depth every layer is asked at: 8 bits a colour channel (grey 8, RGB and
// CMYK 24) whatever the document's depth and the header's channel count, since
// layers are merged from 8-bit planes (16-bit samples by their high byte).
int32_t layerDepth(const DocumentFacts &facts);

// Loads layer `index` of `file` and writes it to `out` ("-": PAM on standard
// output) through a temporary name, opened when the first row arrives;
// `outName` says what may already be at OUT (output_target.h).
// `source` names the layer in messages. Throws ToolError, with the filter's
// status when it refused.
LayerExport exportLayer(const std::string &file, int32_t index, const std::string &out, OutputName outName,
                        OutputFormat format, const std::string &source);

// The same for a layer already described (`document` the file's probe,
// `facts` what it says of itself): no probe of its own; an empty rectangle
// writes nothing and loads nothing.
LayerExport exportDescribedLayer(const std::string &file, const ImageFileInfo &document, const DocumentFacts &facts,
                                 const LayerTarget &layer, const std::string &out, OutputName outName,
                                 OutputFormat format, const std::string &source);

}  // namespace psdtool
