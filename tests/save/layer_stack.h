// Layers for a save test: host bitmaps in a host list, their LayerInfo records
// and transparency bitmaps, with the planes they hold kept to compare with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "psdfilter.h"
#include "support/psd_writer.h"

namespace savetest {

using psdtest::Bytes;

struct LayerSpec {
    int32_t width = 0;        // displayed size
    int32_t height = 0;
    int32_t bitsPerPixel = 8; // 8 (grey) or 24
    int32_t orientation = 0;  // of the stored layer bitmap (and its transparency bitmap)
    int32_t left = 0, top = 0;
    uint8_t opacity = 255, clipping = 0;
    std::string blendKey = "norm";
    uint32_t seed = 1;        // pixels: pseudo-random from the seed
    bool withAlpha = false;   // a transparency bitmap of the layer's size
    std::optional<std::pair<int32_t, int32_t>> alphaSize = std::nullopt;  // a transparency bitmap of another size
    bool alphaWithoutStorage = false;                       // described, never allocated
    int32_t alphaBits = 8;                                  // the transparency bitmap's depth
    bool withoutStorage = false;                            // the layer bitmap is described only
};

// Displayed planes of a layer: grey, or red, green, blue; rows top first.
struct LayerPlanesShown {
    std::vector<Bytes> colour;
    Bytes alpha;  // width * height bytes, 255 when opaque
};

class LayerStack {
public:
    explicit LayerStack(std::vector<LayerSpec> specs);
    ~LayerStack();
    LayerStack(const LayerStack &) = delete;
    LayerStack &operator=(const LayerStack &) = delete;

    // Puts the list, the records (unless withInfos is false) and the count into the request.
    void attach(SaveRequest &request, bool withInfos = true);
    const std::vector<LayerSpec> &specs() const { return specs_; }
    const LayerPlanesShown &planes(size_t i) const { return shown_[i]; }
    HostBitmapList list() const { return list_; }
    std::vector<LayerInfo> &infos() { return infos_; }

private:
    std::vector<LayerSpec> specs_;
    std::vector<LayerPlanesShown> shown_;
    HostBitmapList list_ = nullptr;
    std::vector<LayerInfo> infos_;
    std::vector<HostBitmap> alphas_;
};

// The section (from its length field on) that a save of these layers at
// bitsPerPixel must write, built from the file layout: rectangles at the
// records' positions (withInfos) or at 0,0, raw planes, the fixed tail.
Bytes expectedLayerSection(const LayerStack &stack, int32_t bitsPerPixel, bool withInfos = true);

}  // namespace savetest
