/*
 * Builds layers from specs together with the exact bytes a save of them has to produce. The
 * constructor fills displayed planes from each spec's seed, stores them turned into the asked
 * orientation and keeps the upright planes. The expected section is then written from the specs
 * and kept planes alone, never from the stored bitmaps, so a wrong turn in the save shows up as a
 * difference. A request only borrows the list and records, so the stack has to outlive it.
 */
#include "layer_stack.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/host_kernel.h"
#include "host/host_list.h"

namespace savetest {
namespace {

// These orientations exchange rows and columns: a picture shown 5 wide and 3 high is stored 3 wide
// and 5 high.
bool transposed(int32_t orientation) { return orientation == 4 || orientation == 5 || orientation == 7 || orientation == 8; }

uint8_t pseudoRandom(uint32_t &state) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, so the byte is taken from bits 16
    // to 23.
    return static_cast<uint8_t>(state >> 16);
}

// Stores displayed planes (bytesPerPixel of them, interleaved) into a fresh
// bitmap in the given orientation, through hostBitmapReorient from upright.
HostBitmap storedBitmap(int32_t width, int32_t height, int32_t bits, int32_t orientation,
                        const std::vector<Bytes> &planes, bool allocate) {
    HostBitmap bitmap{};
    if (hostBitmapInit(&bitmap, width, height, bits) != HOST_OK) throw std::runtime_error("init");
    if (!allocate) {
        bitmap.orientation = orientation;
        // There are no pixels to turn here, so only the header takes on the stored shape.
        if (transposed(orientation)) std::swap(bitmap.width, bitmap.height);
        return bitmap;
    }
    if (hostBitmapAllocate(&bitmap, 1) != HOST_OK) throw std::runtime_error("allocate");
    if (bits == 8) hostBitmapGrayPalette(&bitmap);
    const int bpp = bits / 8;
    Bytes row(static_cast<size_t>(width) * bpp);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            for (int p = 0; p < bpp; ++p) row[static_cast<size_t>(x) * bpp + p] = planes[p][static_cast<size_t>(y) * width + x];
        hostBitmapPutRow(&bitmap, row.data(), y, 0, static_cast<int32_t>(row.size()));
    }
    if (orientation != 0 && hostBitmapReorient(&bitmap, &bitmap, orientation) != HOST_OK)
        throw std::runtime_error("reorient");
    return bitmap;
}

}  // namespace

LayerStack::LayerStack(std::vector<LayerSpec> specs) : specs_(std::move(specs)) {
    list_ = hostListCreate();
    // Both vectors get their final size before the loop: the records point at elements of alphas_,
    // and growing it later would leave those pointers dangling.
    infos_.resize(specs_.size());
    alphas_.resize(specs_.size());
    for (size_t i = 0; i < specs_.size(); ++i) {
        const LayerSpec &s = specs_[i];
        uint32_t state = s.seed;
        const size_t pixels = static_cast<size_t>(s.width) * s.height;
        LayerPlanesShown shown;
        const int planeCount = s.bitsPerPixel == 24 ? 3 : 1;
        // The planes and then the transparency draw from one state, so their order decides the
        // pixels. In plane 1, bytes 0 to 4 are 40, 5 to 14 are noise and 15 to 19 are 42.
        for (int p = 0; p < planeCount; ++p) {
            Bytes plane(s.withoutStorage ? 0 : pixels);
            // Runs and noise, so that rows differ and planes differ.
            for (size_t k = 0; k < plane.size(); ++k) plane[k] = (k / 5) % 3 == 0 ? static_cast<uint8_t>(p * 40 + k / 7) : pseudoRandom(state);
            shown.colour.push_back(std::move(plane));
        }
        shown.alpha.assign(s.withoutStorage ? 0 : pixels, 255);
        HostBitmap layer = storedBitmap(s.width, s.height, s.bitsPerPixel, s.orientation, shown.colour,
                                        !s.withoutStorage && pixels > 0);
        LayerInfo &info = infos_[i];
        info.size = FLT_LAYER_INFO_SIZE;
        info.left = s.left;
        info.top = s.top;
        info.opacity = s.opacity;
        info.clipping = s.clipping;
        // Copies four bytes without a terminator, so blendKey must hold four characters.
        std::memcpy(info.blendModeKey, s.blendKey.data(), 4);
        if (s.withAlpha || s.alphaSize || s.alphaWithoutStorage) {
            const int32_t aw = s.alphaSize ? s.alphaSize->first : s.width;
            const int32_t ah = s.alphaSize ? s.alphaSize->second : s.height;
            Bytes alpha(static_cast<size_t>(aw) * ah);
            for (auto &b : alpha) b = pseudoRandom(state);
            // Each byte of a pixel needs its own plane, so a 24-bit transparency bitmap gets the
            // same plane three times.
            alphas_[i] = storedBitmap(aw, ah, s.alphaBits, s.orientation,
                                      std::vector<Bytes>(static_cast<size_t>(s.alphaBits / 8), alpha),
                                      !s.alphaWithoutStorage && !alpha.empty());
            // With another size or no storage the kept alpha stays 255, which means the save is
            // expected to write such a layer as opaque.
            if (!s.alphaSize && !s.alphaWithoutStorage) shown.alpha = alpha;
            info.transparencyBitmap = &alphas_[i];
        }
        // The layer is not freed here; after this the destructor reaches it only through the list.
        if (hostListAppend(list_, &layer) != HOST_OK) throw std::runtime_error("append");
        shown_.push_back(std::move(shown));
    }
}

LayerStack::~LayerStack() {
    hostListDestroy(list_);
    for (HostBitmap &alpha : alphas_) hostBitmapFree(&alpha);
}

void LayerStack::attach(SaveRequest &request, bool withInfos) {
    request.LayerList = list_;
    request.LayerInfos = withInfos ? infos_.data() : nullptr;
    request.LayerCount = static_cast<int32_t>(specs_.size());
}

Bytes expectedLayerSection(const LayerStack &stack, int32_t bitsPerPixel, bool withInfos) {
    psdtest::ByteWriter w;
    w.be32(0).be32(0).be16(static_cast<uint32_t>(stack.specs().size()));
    const int channels = bitsPerPixel == 8 ? 2 : 4;
    for (size_t i = 0; i < stack.specs().size(); ++i) {
        const LayerSpec &s = stack.specs()[i];
        const int32_t top = withInfos ? s.top : 0, left = withInfos ? s.left : 0;
        w.be32(static_cast<uint32_t>(top)).be32(static_cast<uint32_t>(left));
        w.be32(static_cast<uint32_t>(top + s.height)).be32(static_cast<uint32_t>(left + s.width));
        w.be16(static_cast<uint32_t>(channels));
        // Ids start at -1 for transparency, written as 0xFFFF, and colours follow from 0. The
        // extra 2 in each length is the compression word before the plane.
        for (int k = 0; k < channels; ++k)
            w.be16(static_cast<uint32_t>(k - 1) & 0xFFFF).be32(static_cast<uint32_t>(s.width * s.height + 2));
        w.text("8BIM").text(withInfos ? s.blendKey : "norm");
        w.u8(withInfos ? s.opacity : 255).u8(withInfos ? s.clipping : 0).u8(9).u8(0);
        // The 56 covers the rest of the record: 4 for the zero length, 4 + 40 for the ranges and 8
        // for the name with its count byte.
        w.be32(56).be32(0).be32(40);
        for (int r = 0; r < 10; ++r) w.u8(0).u8(0).u8(0xFF).u8(0xFF);
        char name[16];
        std::snprintf(name, sizeof name, "%3d", static_cast<int>(i));
        w.u8(7).text("TARN").text(std::string(name, 3));
    }
    for (size_t i = 0; i < stack.specs().size(); ++i) {
        const LayerPlanesShown &p = stack.planes(i);
        const bool opaque = !withInfos;
        w.be16(0);
        if (opaque) w.append(Bytes(p.alpha.size(), 255)); else w.append(p.alpha);
        for (const Bytes &plane : p.colour) w.be16(0).append(plane);
    }
    if ((w.size() - 4) % 2 != 0) w.u8(0);
    // Both lengths are patched last so that they include any pad byte. One 1 by 1 grey layer gives
    // 118 bytes, hence 114 here and 110 in the inner field.
    w.patchBe32(0, static_cast<uint32_t>(w.size() - 4));
    w.patchBe32(4, static_cast<uint32_t>(w.size() - 8));
    return w.bytes;
}

}  // namespace savetest
