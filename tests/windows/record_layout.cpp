// The records as the 32-bit Windows host lays them out: 4-byte pointers, the
// packed 22-byte LayerInfo at fixed offsets, and every other record's fields in
// the order the host expects them.
#include <cstddef>
#include <initializer_list>

#include "psdfilter.h"

namespace {

// Holds when each offset is strictly greater than the one before it; an empty or one-element list
// passes. It checks order, not distance: {0, 4, 8} and {0, 8, 12} both pass, while {0, 4, 4} fails
// at the second 4.
constexpr bool increasing(std::initializer_list<size_t> offsets) {
    size_t previous = 0;
    bool first = true;
    for (size_t offset : offsets) {
        // A record's first field sits at offset 0, equal to the starting value of previous, so
        // without the flag the comparison would reject it.
        if (!first && offset <= previous) return false;
        previous = offset;
        first = false;
    }
    return true;
}

// The exact offsets below hold only with 4-byte pointers, so a 64-bit build stops here.
static_assert(sizeof(void *) == 4 && sizeof(FltHostValue) == 4, "the host's pointers take 4 bytes");

// The last field runs from 18 to 22 with no tail padding; a record aligned to 4 bytes would be
// rounded up to 24.
static_assert(sizeof(LayerInfo) == 22);
static_assert(offsetof(LayerInfo, size) == 0);
static_assert(offsetof(LayerInfo, left) == 4);
static_assert(offsetof(LayerInfo, top) == 8);
static_assert(offsetof(LayerInfo, opacity) == 12);
static_assert(offsetof(LayerInfo, clipping) == 13);
// Two single bytes at 12 and 13 put the key at 14, where a field aligned to 4 would have moved to
// 16.
static_assert(offsetof(LayerInfo, blendModeKey) == 14);
static_assert(offsetof(LayerInfo, transparencyBitmap) == 18);

static_assert(increasing({offsetof(InfoRequest, FileHandle), offsetof(InfoRequest, Info),
                          offsetof(InfoRequest, Load)}));

// The order check cannot see a change in this member's size, since the later offsets would shift
// together, so the size is fixed separately.
static_assert(sizeof(ImageFileInfo::Compression) == 20);
static_assert(increasing({offsetof(ImageFileInfo, Format), offsetof(ImageFileInfo, Width),
                          offsetof(ImageFileInfo, Height), offsetof(ImageFileInfo, BitsPerPixel),
                          offsetof(ImageFileInfo, SizeInMemory), offsetof(ImageFileInfo, Compression),
                          offsetof(ImageFileInfo, Orientation), offsetof(ImageFileInfo, SampleBytes),
                          offsetof(ImageFileInfo, PageCount), offsetof(ImageFileInfo, XResolution),
                          offsetof(ImageFileInfo, YResolution), offsetof(ImageFileInfo, LayerCount)}));

static_assert(increasing({offsetof(LoadRequest, FileName), offsetof(LoadRequest, Bitmap),
                          offsetof(LoadRequest, RowCallback), offsetof(LoadRequest, UserData),
                          offsetof(LoadRequest, HostContext), offsetof(LoadRequest, LayerIndex),
                          offsetof(LoadRequest, Layer)}));

// Exchanging two listed neighbours, such as CallbackData1 and CallbackData2, makes an offset
// smaller than the one before it and stops the build.
static_assert(increasing({offsetof(SaveRequest, FileName), offsetof(SaveRequest, Bitmap),
                          offsetof(SaveRequest, BitsPerPixel), offsetof(SaveRequest, Flags),
                          offsetof(SaveRequest, CallbackData1), offsetof(SaveRequest, CallbackData2),
                          offsetof(SaveRequest, BeginConversion), offsetof(SaveRequest, EndConversion),
                          offsetof(SaveRequest, GetConvertedRow), offsetof(SaveRequest, LayerList),
                          offsetof(SaveRequest, LayerInfos), offsetof(SaveRequest, LayerCount)}));

static_assert(increasing({offsetof(HostBitmap, width), offsetof(HostBitmap, height),
                          offsetof(HostBitmap, bitsPerPixel), offsetof(HostBitmap, bytesPerLine),
                          offsetof(HostBitmap, flags), offsetof(HostBitmap, colorCount),
                          offsetof(HostBitmap, orientation), offsetof(HostBitmap, orientationFlags),
                          offsetof(HostBitmap, xResolution), offsetof(HostBitmap, yResolution),
                          offsetof(HostBitmap, lowBit), offsetof(HostBitmap, highBit),
                          offsetof(HostBitmap, lowValue), offsetof(HostBitmap, highValue)}));

// The description a walk hands out and the extras a layered save takes.
static_assert(sizeof(LayerChannelDescription) == 8);
static_assert(offsetof(LayerDescription, size) == 0);
// Fields between size and opacity are not checked singly; one that outgrows its place moves this
// offset.
static_assert(offsetof(LayerDescription, opacity) == 24);
static_assert(offsetof(LayerDescription, blendModeKey) == 28);
static_assert(offsetof(LayerDescription, sectionBlendKey) == 36);
static_assert(offsetof(LayerDescription, maskTop) == 40);
static_assert(offsetof(LayerDescription, hasEffects) == 56);
static_assert(offsetof(LayerDescription, channelCount) == 60);
static_assert(offsetof(LayerDescription, name) == 68);
// At most 4 bytes are left for channels, 72 to 76, so it can only refer to its 8-byte entries, not
// hold them.
static_assert(offsetof(LayerDescription, channels) == 72);
static_assert(offsetof(LayerDescription, recordOffset) == 76);
static_assert(offsetof(LayerDescription, channelDataOffset) == 80);
static_assert(sizeof(LayerDescription) == 84);
static_assert(offsetof(LayerLocation, index) == 4);
static_assert(offsetof(LayerLocation, recordOffset) == 8);
static_assert(offsetof(LayerLocation, channelDataOffset) == 12);
static_assert(sizeof(LayerLocation) == 16);
static_assert(offsetof(LayerExtra, flags) == 4);
static_assert(offsetof(LayerExtra, sectionKind) == 5);
// With flags and sectionKind one byte each, the key starts at 6; a type aligned to 4 bytes would
// push it to 8.
static_assert(offsetof(LayerExtra, sectionBlendKey) == 6);
static_assert(sizeof(LayerExtra) == 12);

}  // namespace
