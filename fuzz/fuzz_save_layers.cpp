// fltSaveLayers with layers and extras taken from the input: names of any
// code points and lengths, flags bytes, section kinds (an unknown one must be
// refused before anything is written) and blend keys. A save that succeeds is
// read back with fltDescribeLayers and must give every extra back; without
// extras it must write the very bytes of fltSave.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_kernel.h"
#include "host/host_list.h"
#include "support/conversion_host.h"
#include "support/fuzz_harness.h"

using namespace psdfuzz;

namespace {

// Hands out the input front to back and then zeros without end. A short input therefore still
// builds a complete image and layer set, and since counts and lengths are reduced to small ranges
// by their users, the zeros cannot keep a loop going.
class Bytes {
public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// A UTF-8 name from the input: mostly ASCII and Latin, sometimes any scalar
// value (never U+0000, which would end the C string).
std::string nameFrom(Bytes &in) {
    // The length counts code points, not bytes: 0 to 39, or 250 to 289 when both top bits of the
    // other byte are set. The long range lies on both sides of 255, the most a one-byte length can
    // hold.
    const uint32_t length = in.next() % 40 + ((in.next() & 0xC0) == 0xC0 ? 250 : 0);
    std::string name;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t kind = in.next();
        uint32_t cp = 0;
        if (kind < 128) {
            // Stays within 0x20 to 0x7E, so there are no control characters; kinds 95 to 127 wrap
            // round to the start, 95 giving a space again.
            cp = 0x20 + kind % 0x5F;
        } else if (kind < 192) {
            cp = 0xA0 + in.next();
        } else {
            // One byte fills bits 12 to 19 and the other bits 4 to 11: 0x1F and 0x60 in those
            // places make U+1F600.
            cp = (static_cast<uint32_t>(in.next()) << 12 | static_cast<uint32_t>(in.next()) << 4) % 0x110000;
            // Surrogates have no valid UTF-8 form, so a name holding one could not be expected to
            // come back unchanged.
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        }
        char out[4];
        int n = 0;
        if (cp < 0x80) {
            out[n++] = static_cast<char>(cp);
        } else if (cp < 0x800) {
            // U+00E9 becomes C3 A9: the top bits 3 go into the lead byte, the low six bits 0x29
            // into the second.
            out[n++] = static_cast<char>(0xC0 | cp >> 6);
            out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out[n++] = static_cast<char>(0xE0 | cp >> 12);
            out[n++] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Four bytes from U+10000 up: U+1F600 becomes F0 9F 98 80.
            out[n++] = static_cast<char>(0xF0 | cp >> 18);
            out[n++] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out[n++] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        name.append(out, static_cast<size_t>(n));
    }
    return name;
}

// What the walk reported, in layer order. The records are shallow copies, so the name pointer in
// them is not used after the callback; the text is compared through names, which owns its copies.
struct Described {
    std::vector<std::string> names;
    std::vector<LayerDescription> records;
};

// Callback for fltDescribeLayers; user carries the address of the caller's Described, which must
// outlive the walk. The name is copied by its stated length, so a wrong nameLength shows up in the
// comparison.
int32_t FLT_CALL keep(const LayerDescription *layer, FltHostValue user) {
    auto &described = *reinterpret_cast<Described *>(user);
    described.names.emplace_back(layer->name, layer->nameLength);
    described.records.push_back(*layer);
    return FLT_SUCCESS;
}

// A file that does not open gives the same empty vector as an empty file, so equal results alone
// do not prove that both files exist. A read error ends the loop just as the end of the file does.
std::vector<uint8_t> readFile(const std::string &path) {
    std::vector<uint8_t> bytes;
    const int32_t handle = hostFileOpen(path.c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    if (handle < 0) return bytes;
    uint8_t chunk[4096];
    for (int32_t got; (got = hostFileRead(handle, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    hostFileClose(handle);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setFuzzLimits();
    return 0;
}

// One image and one layer list serve up to three saves: with extras, without extras beside
// fltSave, and with extras under a host fault. The faulted one comes last because its result is
// not checked and its file may be incomplete.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const ScratchFile file("save_layers");
    static const ScratchFile plainFile("save_layers_plain");
    // The refused case below demands that the file does not exist, so no run may leave its output
    // for the next.
    const ScratchUse removeAtEnd(file);
    const ScratchUse removePlainAtEnd(plainFile);
    Bytes in(data, size);
    // A second reader over the same bytes: choosing the fault does not move the position of in.
    TrailerReader trailer(data, size);
    const FaultPlan fault = faultPlanFrom(trailer.u8(), trailer.u8());

    MemoryImage image;
    const bool rgb = (in.next() & 1) != 0;
    // Both sides are 1 to 8, so the image itself is never empty, unlike the layers.
    image.width = 1 + in.next() % 8;
    image.height = 1 + in.next() % 8;
    image.bitsPerPixel = image.mainBitsPerPixel = rgb ? 24 : 8;
    image.grayPalette = !rgb;
    image.pixels.resize(image.rowBytes() * image.height);
    for (auto &b : image.pixels) b = in.next();

    const int count = 1 + in.next() % 6;
    HostBitmapList list = hostListCreate();
    if (!list) fail("no bitmap list");
    // Sized once and never grown: extras keep c_str() pointers into these strings, and a
    // reallocation would leave them dangling.
    std::vector<std::string> names(count);
    std::vector<LayerExtra> extras(count);
    bool refused = false;
    for (int i = 0; i < count; ++i) {
        // Group markers are empty layers; other layers are small and may be empty too.
        const int32_t width = in.next() % 5, height = in.next() % 5;
        HostBitmap bitmap{};
        hostBitmapInit(&bitmap, width, height, rgb ? 24 : 8);
        // An empty layer gets no storage but is still appended, so list positions keep matching
        // extras and names.
        if (width > 0 && height > 0 && hostBitmapAllocate(&bitmap, 1) != HOST_OK) fail("no layer storage");
        if (!rgb) hostBitmapGrayPalette(&bitmap);
        if (hostListAppend(list, &bitmap) != HOST_OK) fail("cannot append a layer");
        LayerExtra &extra = extras[i];
        // Bit 0 drops the name, bit 4 asks for a blend key, and bits 1 to 7 modulo 5 pick the
        // section kind. Shape 0x19 gives no name, kind 12 % 5 = 2, and a key.
        const uint8_t shape = in.next();
        names[i] = nameFrom(in);
        extra.name = (shape & 1) ? nullptr : names[i].c_str();
        extra.flags = in.next();
        extra.sectionKind = static_cast<uint8_t>((shape >> 1) % 5);
        // One unknown kind in any layer is enough to have the whole save refused.
        refused = refused || extra.sectionKind > FLT_SECTION_GROUP_END;
        std::memset(extra.sectionBlendKey, 0, 4);
        if (shape & 0x10) {
            for (char &c : extra.sectionBlendKey) c = static_cast<char>(in.next());
        }
    }

    {
        LedgerCheck ledger;
        ConversionHost host(image);
        SaveRequest request = host.request(file.path().c_str(), image.bitsPerPixel);
        request.LayerList = list;
        request.LayerCount = count;
        const int32_t status = fltSaveLayers(&request, extras.data());
        ledger.check("fltSaveLayers");
        if (refused) {
            if (status != FLT_INVALID_PARAMETER) fail("an unknown section kind gave %d", status);
            if (host.begins != 0 || file.exists()) fail("a refused save began its work");
        } else {
            if (status != FLT_SUCCESS) fail("fltSaveLayers failed: %d", status);
            Described described;
            const int32_t handle = hostFileOpen(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
            if (handle < 0) fail("the saved file does not open");
            const int32_t walked = fltDescribeLayers(handle, keep, reinterpret_cast<FltHostValue>(&described));
            hostFileClose(handle);
            ledger.check("fltDescribeLayers of the saved file");
            // The number of records must be right before the loop below indexes them.
            if (walked != FLT_SUCCESS || described.records.size() != static_cast<size_t>(count))
                fail("the saved file describes %zu layers (%d) of %d", described.records.size(), walked, count);
            for (int i = 0; i < count; ++i) {
                const LayerExtra &extra = extras[i];
                const LayerDescription &got = described.records[i];
                char generated[16];
                // The number is padded with spaces to three places, so layer 0 expects "TARN  0";
                // with at most six layers the text is exactly seven characters. Only a null name
                // gets it: a name of length zero must come back as such.
                std::snprintf(generated, sizeof generated, "TARN%3d", i);
                const std::string expected = extra.name ? names[i] : std::string(generated, 7);
                if (described.names[i] != expected) fail("layer %d: name \"%s\" came back \"%s\"", i,
                                                        expected.c_str(), described.names[i].c_str());
                if (got.flags != extra.flags || got.sectionKind != extra.sectionKind)
                    fail("layer %d: flags %u kind %u came back %u %u", i, extra.flags, extra.sectionKind, got.flags,
                         got.sectionKind);
                char key[4] = {0, 0, 0, 0};
                static const char none[4] = {0, 0, 0, 0};
                const bool given = std::memcmp(extra.sectionBlendKey, none, 4) != 0;
                // An open or closed group saved without a key reads back as "pass", a group end
                // reads back only what it was given, and other kinds read back zeros even if a key
                // was set.
                if (extra.sectionKind == FLT_SECTION_GROUP_OPEN || extra.sectionKind == FLT_SECTION_GROUP_CLOSED)
                    std::memcpy(key, given ? extra.sectionBlendKey : "pass", 4);
                if (extra.sectionKind == FLT_SECTION_GROUP_END && given) std::memcpy(key, extra.sectionBlendKey, 4);
                if (std::memcmp(got.sectionBlendKey, key, 4) != 0) fail("layer %d: section blend key", i);
            }
        }
    }

    // No extras: fltSave's bytes.
    {
        // Runs for refused inputs too, since without extras no section kind reaches the writer.
        // The statuses only have to agree, so both saves may fail alike.
        LedgerCheck ledger;
        ConversionHost withNull(image);
        SaveRequest request = withNull.request(file.path().c_str(), image.bitsPerPixel);
        request.LayerList = list;
        request.LayerCount = count;
        const int32_t status = fltSaveLayers(&request, nullptr);
        ConversionHost plainHost(image);
        SaveRequest plain = plainHost.request(plainFile.path().c_str(), image.bitsPerPixel);
        plain.LayerList = list;
        plain.LayerCount = count;
        const int32_t plainStatus = fltSave(&plain);
        ledger.check("fltSaveLayers without extras");
        if (status != plainStatus || readFile(file.path()) != readFile(plainFile.path()))
            fail("fltSaveLayers without extras differs from fltSave");
    }

    // A refused save stops before its work begins and would say nothing about the fault.
    if (fault.enabled && !refused) {
        LedgerCheck ledger;
        ConversionHost host(image);
        SaveRequest request = host.request(file.path().c_str(), image.bitsPerPixel);
        request.LayerList = list;
        request.LayerCount = count;
        // Armed around the one call only, so that building the request and the ledger check run
        // without faults. The status is ignored, as the save may fail or still succeed.
        fault.arm();
        fltSaveLayers(&request, extras.data());
        fault.disarm();
        ledger.check("fltSaveLayers with a host fault");
    }
    // The requests above all borrow this list, so it goes last.
    hostListDestroy(list);
    return 0;
}
