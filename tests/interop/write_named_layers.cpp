// Writes, through fltSaveLayers, a document whose layers carry names (ASCII,
// Mac Roman, beyond Mac Roman and beyond the BMP), hidden flags and two nested
// groups, for peers to read back.
// Usage: psd_interop_named_layers OUT.psd
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host_kernel.h"
#include "host/host_list.h"
#include "psdfilter.h"

namespace {

constexpr int32_t WIDTH = 6, HEIGHT = 4;

// The image is already at 24 bits: the conversion hands out the bitmap itself.
struct Conversion {
    // begin hands out raw pointers into both vectors, so this object has to outlive the
    // fltSaveLayers call; main keeps it as a local for that reason.
    std::vector<uint8_t> rowBuffer;
    std::vector<uint8_t> palette = std::vector<uint8_t>(8 + 4 * 256, 0);
};

// The data argument is the CallbackData1 that main sets, cast back to its Conversion.
int32_t FLT_CALL begin(HostBitmap *bitmap, HostBitmap **converted, int32_t, uint32_t *, uint8_t **rowBuffer, int32_t,
                       FltHostValue data, FltHostValue, uint8_t **palette) {
    auto *conversion = reinterpret_cast<Conversion *>(data);
    // Sized afresh for the bitmap at hand, since layers differ in width. This may move the
    // storage, so the pointer is taken only afterwards, and one from an earlier call must no
    // longer be used.
    conversion->rowBuffer.assign(static_cast<size_t>(bitmap->bytesPerLine), 0);
    *converted = bitmap;
    *rowBuffer = conversion->rowBuffer.data();
    *palette = conversion->palette.data();
    return 1;
}

// Only a complete row counts as success; a short copy is reported as -1.
int32_t FLT_CALL getRow(HostBitmap *, HostBitmap *converted, uint8_t *rowBuffer, int32_t row, int32_t, uint32_t,
                        FltHostValue, FltHostValue, uint8_t *) {
    return hostBitmapGetRow(converted, rowBuffer, row, 0, converted->bytesPerLine) == converted->bytesPerLine ? 1 : -1;
}

// Nothing to release: the converted bitmap is the source itself and the buffers belong to
// Conversion. Freeing the bitmap here would pull it from under its owner.
int32_t FLT_CALL end(HostBitmap *, HostBitmap **, uint32_t *, uint8_t **, uint8_t **) { return 1; }

// A 24-bit bitmap of one colour; zero-sized ones have no storage.
HostBitmap filled(int32_t width, int32_t height, uint8_t red, uint8_t green, uint8_t blue) {
    // Group records use the zero-sized form, which returns after initialisation with no pixels to
    // fill.
    HostBitmap bitmap{};
    hostBitmapInit(&bitmap, width, height, 24);
    if (width == 0 || height == 0) return bitmap;
    hostBitmapAllocate(&bitmap, 1);
    // A line can be longer than its pixels: at width 3 the colours take 9 bytes, but lines rounded
    // up to 4 bytes take 12. The zero fill gives the padding a fixed value.
    std::vector<uint8_t> row(static_cast<size_t>(bitmap.bytesPerLine), 0);
    for (int32_t x = 0; x < width; ++x) {  // host rows are blue, green, red
        row[3 * x] = blue;
        row[3 * x + 1] = green;
        row[3 * x + 2] = red;
    }
    // One prepared row serves every line because the colour is uniform.
    for (int32_t y = 0; y < height; ++y) hostBitmapPutRow(&bitmap, row.data(), y, 0, bitmap.bytesPerLine);
    return bitmap;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.psd\n", argv[0]);
        return 2;
    }
    HostBitmap image = filled(WIDTH, HEIGHT, 200, 200, 200);
    // Bottom of the stack first, as the file stores it.
    struct Layer {
        int32_t width, height, left, top;
        uint8_t red, green, blue;
        LayerExtra extra;
    };
    // With the bottom first, a group's end record precedes its contents and its named record
    // follows them. The first end belongs to Outer and the second to Inner, so Inner holds the 2 x
    // 2 and 3 x 1 layers, while the 6 x 4 layer lies directly in Outer.
    const Layer layers[] = {
        {0, 0, 0, 0, 0, 0, 0, {"</Layer group>", 9, FLT_SECTION_GROUP_END, {0, 0, 0, 0}}},
        {6, 4, 0, 0, 10, 120, 230, {"Hintergrund \xC3\xA9t\xC3\xA9", 9, FLT_SECTION_LAYER, {0, 0, 0, 0}}},
        {0, 0, 0, 0, 0, 0, 0, {"</Layer group>", 9, FLT_SECTION_GROUP_END, {0, 0, 0, 0}}},
        {2, 2, 1, 1, 250, 20, 20, {"\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xA8", 9 | FLT_LAYER_FLAG_HIDDEN,
                                   FLT_SECTION_LAYER, {0, 0, 0, 0}}},
        {3, 1, 2, 3, 0, 250, 0, {"plain", 9, FLT_SECTION_LAYER, {0, 0, 0, 0}}},
        {0, 0, 0, 0, 0, 0, 0, {"Inner", 9, FLT_SECTION_GROUP_OPEN, {'p', 'a', 's', 's'}}},
        {0, 0, 0, 0, 0, 0, 0, {"Outer", 9 | FLT_LAYER_FLAG_HIDDEN, FLT_SECTION_GROUP_CLOSED, {0, 0, 0, 0}}},
    };
    constexpr int32_t COUNT = sizeof layers / sizeof layers[0];
    HostBitmapList list = hostListCreate();
    LayerInfo infos[COUNT];
    LayerExtra extras[COUNT];
    // The list, infos and extras are parallel: entry i of each describes the same record. Group
    // records therefore append their empty bitmap too; skipping it would shift every later layer.
    for (int32_t i = 0; i < COUNT; ++i) {
        const Layer &l = layers[i];
        HostBitmap bitmap = filled(l.width, l.height, l.red, l.green, l.blue);
        hostListAppend(list, &bitmap);
        infos[i] = {FLT_LAYER_INFO_SIZE, l.left, l.top, 255, 0, {'n', 'o', 'r', 'm'}, nullptr};
        // Only records that open a group, expanded or collapsed, switch to "pass"; end records
        // keep "norm" like ordinary layers. The key is four bytes without a terminator, hence
        // memcpy.
        if (l.extra.sectionKind != FLT_SECTION_LAYER && l.extra.sectionKind != FLT_SECTION_GROUP_END)
            std::memcpy(infos[i].blendModeKey, "pass", 4);
        extras[i] = l.extra;
    }
    Conversion conversion;
    SaveRequest request{};
    request.FileName = argv[1];
    request.Bitmap = &image;
    request.BitsPerPixel = 24;
    request.CallbackData1 = reinterpret_cast<FltHostValue>(&conversion);
    request.BeginConversion = begin;
    request.EndConversion = end;
    request.GetConvertedRow = getRow;
    request.LayerList = list;
    request.LayerInfos = infos;
    request.LayerCount = COUNT;
    const int32_t status = fltSaveLayers(&request, extras);
    // Released before the status is examined, so the failure path frees the list and image as
    // well.
    hostListDestroy(list);
    hostBitmapFree(&image);
    if (status != FLT_SUCCESS) {
        std::fprintf(stderr, "fltSaveLayers: status %d\n", static_cast<int>(status));
        return 1;
    }
    return 0;
}
