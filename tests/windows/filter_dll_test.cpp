// The filter as a Windows host meets it: psdfilter.dll loaded at run time, its
// entry points found by name and by ordinal, and a probe, a load and a save
// made through them (with the host's stdcall callbacks).
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#define PSDFILTER_NO_ENTRY_DECLARATIONS
#include "host/host_kernel.h"
#include "host/host_list.h"
#include "psdfilter.h"
#include "support/host_checks.h"
#include "support/psd_writer.h"

namespace {

using psdtest::Bytes;
using psdtest::LedgerGuard;
using psdtest::PsdSpec;
using psdtest::TempFile;

using AttachEntry = int32_t(FLT_CALL *)(void *, uint32_t, void *);
using InfoEntry = int32_t(FLT_CALL *)(InfoRequest *);
using LoadEntry = int32_t(FLT_CALL *)(LoadRequest *);
using SaveEntry = int32_t(FLT_CALL *)(SaveRequest *);
using DescribeEntry = int32_t(FLT_CALL *)(int32_t, LayerDescriptionCallback, FltHostValue);
using SaveLayersEntry = int32_t(FLT_CALL *)(SaveRequest *, const LayerExtra *);
using LoadAtEntry = int32_t(FLT_CALL *)(LoadRequest *, const LayerLocation *);

// psdfilter.dll, loaded from beside the test for one test's time.
class FilterModule {
public:
    // A failed load leaves a null module, which the tests rule out through loaded() before they
    // ask for an entry point.
    FilterModule() : module_(LoadLibraryA("psdfilter.dll")) {}
    ~FilterModule() {
        // Function pointers taken from the module must not be called after this, so each test
        // keeps its FilterModule alive until its last call into the library.
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // A copy would release the same module reference a second time.
    FilterModule(const FilterModule &) = delete;
    FilterModule &operator=(const FilterModule &) = delete;

    bool loaded() const { return module_ != nullptr; }
    FARPROC byName(const char *name) const { return GetProcAddress(module_, name); }
    // GetProcAddress takes an ordinal in place of a name when the pointer's high bits are zero and
    // its low word holds the number, which is what MAKEINTRESOURCEA builds.
    FARPROC byOrdinal(WORD ordinal) const { return GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)); }

    // The entry point at an ordinal, as the function type the host calls.
    template <typename Entry>
    Entry entry(WORD ordinal) const {
        // The address is copied as bytes rather than cast, because FARPROC and Entry are unrelated
        // function types. The static_assert guarantees that the copy fills the whole pointer. A
        // missing ordinal comes back as a null function.
        FARPROC address = byOrdinal(ordinal);
        Entry function = nullptr;
        static_assert(sizeof function == sizeof address);
        std::memcpy(&function, &address, sizeof function);
        return function;
    }

private:
    HMODULE module_;
};

// Part of the interface: a host may bind by number alone, so renumbering an export breaks it even
// when the name stays. ExportsNothingElse relies on the gap between 1 and 100 and on 105 being the
// last.
constexpr WORD kAttachOrdinal = 1;
constexpr WORD kInfoOrdinal = 100;
constexpr WORD kLoadOrdinal = 101;
constexpr WORD kSaveOrdinal = 102;
constexpr WORD kDescribeOrdinal = 103;
constexpr WORD kSaveLayersOrdinal = 104;
constexpr WORD kLoadAtOrdinal = 105;

TEST(FilterDll, EntryPointsByNameAndOrdinalAreTheSameFunctions) {
    FilterModule filter;
    ASSERT_TRUE(filter.loaded()) << "LoadLibrary failed: " << GetLastError();
    struct Export {
        const char *name;
        WORD ordinal;
    };
    for (const Export &e : {Export{"DllMain", kAttachOrdinal}, Export{"fltInfo", kInfoOrdinal},
                            Export{"fltLoad", kLoadOrdinal}, Export{"fltSave", kSaveOrdinal},
                            Export{"fltDescribeLayers", kDescribeOrdinal},
                            Export{"fltSaveLayers", kSaveLayersOrdinal},
                            Export{"fltLoadLayerAt", kLoadAtOrdinal}}) {
        FARPROC named = filter.byName(e.name);
        // Checked separately because two missing exports would both be null and so pass the
        // equality below.
        EXPECT_NE(named, nullptr) << e.name;
        EXPECT_EQ(named, filter.byOrdinal(e.ordinal)) << e.name;
    }
}

TEST(FilterDll, ExportsNothingElse) {
    FilterModule filter;
    ASSERT_TRUE(filter.loaded());
    // Covers the gap, ordinals 2 to 99; the check after the loop covers 106, the first number past
    // the last export.
    for (WORD ordinal = 2; ordinal < kInfoOrdinal; ++ordinal)
        EXPECT_EQ(filter.byOrdinal(ordinal), nullptr) << "ordinal " << ordinal;
    EXPECT_EQ(filter.byOrdinal(kLoadAtOrdinal + 1), nullptr);
    // On 32-bit Windows stdcall names are decorated with the bytes of their arguments: one pointer
    // makes @4, two make @8, three make @12. A host looks up the plain names, so the decorated
    // forms must not be exported.
    for (const char *decorated : {"fltInfo@4", "_fltInfo@4", "DllMain@12", "_DllMain@12", "fltDescribeLayers@12",
                                  "fltSaveLayers@8", "fltLoadLayerAt@8"})
        EXPECT_EQ(filter.byName(decorated), nullptr) << decorated;
}

TEST(FilterDll, AttachHookReturnsOneForEveryReason) {
    FilterModule filter;
    ASSERT_TRUE(filter.loaded());
    auto attach = filter.entry<AttachEntry>(kAttachOrdinal);
    ASSERT_NE(attach, nullptr);
    // These are plain calls of the exported function. Passing DLL_PROCESS_DETACH unloads nothing,
    // and the module stays usable until FilterModule is destroyed.
    for (uint32_t reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH})
        EXPECT_EQ(attach(nullptr, reason, nullptr), 1) << "reason " << reason;
}

// Rows as the host's row callback received them.
struct ReceivedRows {
    // rows and flags grow together, so the same index in both belongs to one row; context keeps
    // the value of the latest call.
    std::vector<Bytes> rows;
    std::vector<int32_t> flags;
    FltHostValue context = 0;
};

int32_t FLT_CALL storeRow(FltHostValue hostContext, HostBitmap *bitmap, const uint8_t *row, int32_t flags,
                          int32_t rowIndex, int32_t rowCount, FltHostValue userData) {
    auto *received = reinterpret_cast<ReceivedRows *>(userData);
    // The number of rows stored so far is the only index accepted, which proves that rows arrive
    // singly, from 0 upwards, with none skipped or repeated. Anything else returns a negative
    // status to the filter.
    if (rowIndex != static_cast<int32_t>(received->rows.size()) || rowCount != 1) return -1000;
    received->context = hostContext;
    // Keeps the bytes the pixels need, rounded up to a whole byte, and drops any padding: 5 pixels
    // of 8 bits take 5 bytes, 6 pixels of 24 bits take 18. The row is copied, so nothing depends
    // on the pointer after the call.
    received->rows.emplace_back(row, row + (bitmap->width * bitmap->bitsPerPixel + 7) / 8);
    received->flags.push_back(flags);
    return FLT_SUCCESS;
}

struct Probed {
    int32_t status = 0;
    ImageFileInfo info{};
};

// Opens the file through the host's own file functions, because the info entry takes a host handle
// and not a path.
Probed probe(const FilterModule &filter, const std::string &path) {
    Probed result;
    int32_t handle = hostFileOpen(path.c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    // A file that does not open leaves status at 0 and info zeroed, without a call into the
    // library.
    if (handle < 0) return result;
    // The null last field asks about the image as a whole; a LoadRequest there would select a
    // layer.
    InfoRequest request{handle, &result.info, nullptr};
    result.status = filter.entry<InfoEntry>(kInfoOrdinal)(&request);
    // The handle is still the caller's after the probe, so it is closed here whatever the status
    // was.
    hostFileClose(handle);
    return result;
}

struct Loaded {
    int32_t status = 0;
    ReceivedRows received;
};

// Takes the size and depth from an earlier probe, so probe() has to run first on the same file.
Loaded load(const FilterModule &filter, const std::string &path, const ImageFileInfo &info) {
    Loaded result;
    HostBitmap bitmap{};
    // Only describes the rows to come. No pixel storage is allocated, since each row goes straight
    // to storeRow.
    hostBitmapInit(&bitmap, info.Width, info.Height, info.BitsPerPixel);
    LoadRequest request{};
    request.FileName = path.c_str();
    request.Bitmap = &bitmap;
    request.RowCallback = storeRow;
    // Reaches storeRow as userData, which casts it back to ReceivedRows; the pointer is used only
    // while the load call runs.
    request.UserData = reinterpret_cast<FltHostValue>(&result.received);
    // An arbitrary marker: finding it in received.context shows that the filter hands HostContext
    // through unchanged.
    request.HostContext = 0x5EED;
    result.status = filter.entry<LoadEntry>(kLoadOrdinal)(&request);
    return result;
}

TEST(FilterDll, ProbesAndLoadsThroughTheLibrary) {
    LedgerGuard ledger;
    FilterModule filter;
    ASSERT_TRUE(filter.loaded());

    PsdSpec spec;
    spec.mode = 1;  // grayscale
    spec.channels = 1;
    spec.width = 5;
    spec.height = 3;
    spec.compression = 1;
    psdtest::ImageResource resolution;
    // Resource 1005 is where a PSD file keeps its resolution; the probe below must report the same
    // 150.
    resolution.id = 1005;
    resolution.data = psdtest::resolutionData(150, 1, 150, 1);
    spec.resources.push_back(resolution);
    // Three rows of five that pack differently: all values distinct, one single run, and a mix.
    spec.planes = {{1, 2, 3, 4, 5, 9, 9, 9, 9, 9, 200, 0, 200, 0, 255}};
    TempFile file(psdtest::buildPsd(spec));

    Probed probed = probe(filter, file.path());
    ASSERT_EQ(probed.status, FLT_SUCCESS);
    EXPECT_EQ(probed.info.Format, uint32_t{FLT_FORMAT_PSD});
    EXPECT_EQ(probed.info.Width, 5);
    EXPECT_EQ(probed.info.Height, 3);
    EXPECT_EQ(probed.info.BitsPerPixel, 8);
    EXPECT_STREQ(probed.info.Compression, "Run Length");
    EXPECT_EQ(probed.info.XResolution, 150);

    Loaded loaded = load(filter, file.path(), probed.info);
    ASSERT_EQ(loaded.status, FLT_SUCCESS);
    EXPECT_EQ(loaded.received.context, FltHostValue{0x5EED});
    // All three rows share the value 3; the first adds 4 to make 7 and the last adds 8 to make 11.
    EXPECT_EQ(loaded.received.flags, (std::vector<int32_t>{7, 3, 11}));
    // Has to stop the test on failure, because the loop below indexes three rows.
    ASSERT_EQ(loaded.received.rows.size(), 3u);
    for (size_t r = 0; r < 3; ++r)
        EXPECT_EQ(loaded.received.rows[r], Bytes(spec.planes[0].begin() + 5 * r, spec.planes[0].begin() + 5 * r + 5))
            << "row " << r;
}

// A layer through the library: the probe describes it, the load delivers its
// rows at its own size and hands the transparency channel to the host. The
// layer is the second of two, masked, so the walk and the mask's own size count.
int32_t FLT_CALL keepLocation(const LayerDescription *layer, FltHostValue user) {
    // Copies the index and both offsets out of the description during the callback, so the
    // locations remain usable after the walk. The structure's size goes first, as its own leading
    // field.
    reinterpret_cast<std::vector<LayerLocation> *>(user)->push_back(
        {sizeof(LayerLocation), layer->index, layer->recordOffset, layer->channelDataOffset});
    return FLT_SUCCESS;
}

TEST(FilterDll, LoadsALayerThroughTheLibrary) {
    LedgerGuard ledger;
    FilterModule filter;
    ASSERT_TRUE(filter.loaded());

    // In each group of seven bytes three equal the seed and the other four vary, so rows hold both
    // runs and literals. With seed 40, byte 2 is 40 and byte 3 is 40 + 39 = 79; larger sums wrap
    // to a byte.
    auto plane = [](int32_t rows, int32_t cols, uint8_t seed) {
        Bytes p(static_cast<size_t>(rows) * cols);
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(seed + (i % 7 < 3 ? 0 : i * 13));
        return p;
    };
    auto layer = [&](int32_t top, int32_t left, int32_t bottom, int32_t right, uint16_t compression) {
        psdtest::Layer l;
        l.top = top;
        l.left = left;
        l.bottom = bottom;
        l.right = right;
        // Channel ids start at -1, transparency, so id c sits at position c + 1. The seeds 0, 40,
        // 80 and 120 differ, so that a swapped channel shows up in the comparison.
        for (int16_t id : {-1, 0, 1, 2})
            l.channels.push_back({id, plane(bottom - top, right - left, static_cast<uint8_t>(40 * (id + 1))),
                                  compression, {}});
        return l;
    };
    PsdSpec spec;
    spec.width = 16;
    spec.height = 12;
    // The flattened image is a uniform 7, so rows taken from it instead of from the layer would
    // not match.
    spec.planes.assign(3, Bytes(16 * 12, 7));
    spec.layers.push_back(layer(0, 0, 12, 16, 1));
    // The order is top, left, bottom, right: 9 - 3 = 6 columns and 6 - 2 = 4 rows, which the probe
    // must report instead of the 16 x 12 canvas.
    psdtest::Layer chosen = layer(2, 3, 6, 9, 1);
    chosen.hasMask = true;
    chosen.maskRect = {0, 0, 2, 2};
    // The mask channel holds 2 x 2 = 4 bytes, not the layer's 24. A reader that sized it by the
    // layer would take the wrong number of bytes.
    chosen.channels.push_back({-2, plane(2, 2, 99), 1, {}});
    chosen.opacity = 200;
    spec.layers.push_back(chosen);
    TempFile file(psdtest::buildPsd(spec));

    LayerInfo layerInfo{};
    // The structure states its own size and must do so before the first call that receives it.
    layerInfo.size = FLT_LAYER_INFO_SIZE;
    LoadRequest described{};
    described.LayerIndex = 1;
    described.Layer = &layerInfo;
    ImageFileInfo info{};
    int32_t handle = hostFileOpen(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_GE(handle, 0);
    // The third field points the probe at one layer; of that request only LayerIndex and Layer are
    // filled in.
    InfoRequest probeRequest{handle, &info, &described};
    ASSERT_EQ(filter.entry<InfoEntry>(kInfoOrdinal)(&probeRequest), FLT_SUCCESS);
    hostFileClose(handle);
    EXPECT_EQ(info.Width, 6);
    EXPECT_EQ(info.Height, 4);

    HostBitmap bitmap{};
    hostBitmapInit(&bitmap, info.Width, info.Height, info.BitsPerPixel);
    HostBitmap transparency{};
    // Starts as an empty bitmap. The load gives it its size and pixels, and the test frees it once
    // the rows are compared.
    layerInfo.transparencyBitmap = &transparency;
    ReceivedRows received;
    LoadRequest request{};
    request.FileName = file.path().c_str();
    request.Bitmap = &bitmap;
    request.RowCallback = storeRow;
    request.UserData = reinterpret_cast<FltHostValue>(&received);
    request.LayerIndex = 1;
    request.Layer = &layerInfo;
    ASSERT_EQ(filter.entry<LoadEntry>(kLoadOrdinal)(&request), FLT_SUCCESS);
    EXPECT_EQ(layerInfo.left, 3);
    EXPECT_EQ(layerInfo.top, 2);
    EXPECT_EQ(layerInfo.opacity, 200);
    ASSERT_EQ(received.rows.size(), 4u);
    for (size_t y = 0; y < 4; ++y) {
        // Weaves the three planes into pixels, 6 x 3 = 18 bytes a row, skipping the transparency
        // channel at position 0. In row 1, column 2, byte 6 comes from channels[1].plane[8].
        Bytes want(18);
        for (size_t x = 0; x < 6; ++x)
            for (size_t c = 0; c < 3; ++c) want[3 * x + c] = chosen.channels[c + 1].plane[6 * y + x];
        EXPECT_EQ(received.rows[y], want) << "row " << y;
    }
    ASSERT_EQ(transparency.width, 6);
    ASSERT_EQ(transparency.height, 4);
    for (int32_t y = 0; y < 4; ++y) {
        Bytes row(6);
        EXPECT_EQ(hostBitmapGetRow(&transparency, row.data(), y, 0, 6), 6);
        EXPECT_EQ(row, Bytes(chosen.channels[0].plane.begin() + 6 * y, chosen.channels[0].plane.begin() + 6 * y + 6));
    }
    hostBitmapFree(&transparency);

    // The same layer at the place ordinal 103 describes, through ordinal 105.
    std::vector<LayerLocation> locations;
    // The probe's handle was closed above, so the walk gets one of its own.
    handle = hostFileOpen(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_GE(handle, 0);
    const int32_t walked = filter.entry<DescribeEntry>(kDescribeOrdinal)(
        handle, keepLocation, reinterpret_cast<FltHostValue>(&locations));
    hostFileClose(handle);
    ASSERT_EQ(walked, FLT_SUCCESS);
    // Both layers must have been described before locations[1] is used below.
    ASSERT_EQ(locations.size(), 2u);
    // A fresh structure, so the position and opacity checked later can only come from this load.
    // Its transparencyBitmap stays null, and the load must succeed without one.
    LayerInfo locatedInfo{};
    locatedInfo.size = FLT_LAYER_INFO_SIZE;
    ReceivedRows located;
    HostBitmap locatedBitmap{};
    hostBitmapInit(&locatedBitmap, info.Width, info.Height, info.BitsPerPixel);
    // The request keeps the file name, callback and LayerIndex 1 from the first load; only the
    // three places that receive results change.
    request.Bitmap = &locatedBitmap;
    request.UserData = reinterpret_cast<FltHostValue>(&located);
    request.Layer = &locatedInfo;
    ASSERT_EQ(filter.entry<LoadAtEntry>(kLoadAtOrdinal)(&request, &locations[1]), FLT_SUCCESS);
    EXPECT_EQ(located.rows, received.rows);
    EXPECT_EQ(located.flags, received.flags);
    EXPECT_EQ(locatedInfo.left, 3);
    EXPECT_EQ(locatedInfo.top, 2);
    EXPECT_EQ(locatedInfo.opacity, 200);
    LayerLocation other = locations[1];
    // Now the location says layer 0 while its offsets and the request still mean layer 1. The
    // entry must refuse this rather than load either of them.
    other.index = 0;
    EXPECT_EQ(filter.entry<LoadAtEntry>(kLoadAtOrdinal)(&request, &other), FLT_INVALID_PARAMETER);
}

// The host's conversion for a save: the main bitmap already has the depth
// asked for, so it is its own converted bitmap and rows are copied out of it.
struct Conversion {
    // The callbacks reach this object through CallbackData1. It owns the row buffer and palette
    // block that the filter works with, so it must outlive the save.
    Bytes rowBuffer;
    // An 8-byte header, then four bytes for each palette entry.
    Bytes paletteBlock = Bytes(8 + 4 * HOST_PALETTE_ENTRIES);
    int32_t begun = 0;
};

int32_t FLT_CALL beginConversion(HostBitmap *bitmap, HostBitmap **converted, int32_t bitsPerPixel, uint32_t *flags,
                                 uint8_t **rowBuffer, int32_t rowCount, FltHostValue callbackData1,
                                 FltHostValue callbackData2, uint8_t **palette) {
    (void)flags;
    (void)callbackData2;
    auto *conversion = reinterpret_cast<Conversion *>(callbackData1);
    // No real conversion is done here, so a depth other than the bitmap's own is turned away, as
    // is a request for several rows at once.
    if (bitsPerPixel != bitmap->bitsPerPixel || rowCount != 1) return -1000;
    ++conversion->begun;
    // Sized by bytesPerLine, padding included, because getConvertedRow copies whole lines into it.
    conversion->rowBuffer.assign(static_cast<size_t>(bitmap->bytesPerLine), 0);
    *converted = bitmap;
    *rowBuffer = conversion->rowBuffer.data();
    *palette = conversion->paletteBlock.data();
    return 1;
}

int32_t FLT_CALL getConvertedRow(HostBitmap *bitmap, HostBitmap *converted, uint8_t *rowBuffer, int32_t row,
                                 int32_t rowCount, uint32_t flags, FltHostValue callbackData1,
                                 FltHostValue callbackData2, uint8_t *palette) {
    (void)bitmap;
    (void)rowCount;
    (void)flags;
    (void)callbackData1;
    (void)callbackData2;
    (void)palette;
    // Reads from converted, which beginConversion set to the main bitmap. A copy shorter than the
    // full line becomes an error instead of a partly filled row.
    int32_t copied = hostBitmapGetRow(converted, rowBuffer, row, 0, converted->bytesPerLine);
    return copied == converted->bytesPerLine ? 1 : -1001;
}

int32_t FLT_CALL endConversion(HostBitmap *bitmap, HostBitmap **converted, uint32_t *flags, uint8_t **rowBuffer,
                               uint8_t **palette) {
    (void)bitmap;
    (void)converted;
    (void)flags;
    (void)rowBuffer;
    (void)palette;
    // Nothing to release: the buffers belong to Conversion and the converted bitmap is the image
    // itself, which the test frees.
    return 1;
}

// A 24-bit save of image into file through the conversion above.
SaveRequest saveRequest(const TempFile &file, HostBitmap *image, Conversion &conversion) {
    // Zeroed first, so the layer fields stay empty until a test sets them. The request keeps
    // pointers to the image and the conversion; both have to live until the save entry returns.
    SaveRequest request{};
    request.FileName = file.path().c_str();
    request.Bitmap = image;
    request.BitsPerPixel = 24;
    request.CallbackData1 = reinterpret_cast<FltHostValue>(&conversion);
    request.BeginConversion = beginConversion;
    request.EndConversion = endConversion;
    request.GetConvertedRow = getConvertedRow;
    return request;
}

// RGB rows of a width x height image; the large one makes a file that spans
// several of the host's file windows and packs poorly.
std::vector<Bytes> rgbRows(int32_t width, int32_t height) {
    std::vector<Bytes> rows;
    // Each call starts from the same seed, so equal sizes give equal rows, and a smaller image
    // repeats the first bytes of a larger one.
    uint32_t noise = 12345;
    for (int32_t r = 0; r < height; ++r) {
        Bytes row(static_cast<size_t>(3 * width));
        for (auto &byte : row) {
            // Unsigned arithmetic wraps at 32 bits by definition. The first step from 12345 gives
            // 3554416254, whose bits 16 to 23 are 220, the first byte. The lowest bits of such a
            // generator repeat quickly, hence the shift below.
            noise = noise * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(noise >> 16);
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(FilterDll, SavesThroughTheLibraryAndReadsTheFileBack) {
    struct Size {
        int32_t width, height;
    };
    // The small image has rows of 9 bytes, not a multiple of four; the large one holds 400 x 300 x
    // 3 = 360000 bytes.
    for (Size size : {Size{3, 2}, Size{400, 300}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        LedgerGuard ledger;
        FilterModule filter;
        ASSERT_TRUE(filter.loaded());

        const std::vector<Bytes> rows = rgbRows(size.width, size.height);
        HostBitmap image{};
        ASSERT_EQ(hostBitmapInit(&image, size.width, size.height, 24), HOST_OK);
        ASSERT_EQ(hostBitmapAllocate(&image, 1), HOST_OK);
        image.xResolution = image.yResolution = 96;
        // Writes just the 3 * width pixel bytes of each row, without any padding up to
        // bytesPerLine.
        for (int32_t r = 0; r < size.height; ++r) hostBitmapPutRow(&image, rows[r].data(), r, 0, 3 * size.width);

        TempFile file(".psd");
        Conversion conversion;
        SaveRequest request{};
        request.FileName = file.path().c_str();
        request.Bitmap = &image;
        request.BitsPerPixel = 24;
        request.CallbackData1 = reinterpret_cast<FltHostValue>(&conversion);
        request.BeginConversion = beginConversion;
        request.EndConversion = endConversion;
        request.GetConvertedRow = getConvertedRow;
        int32_t status = filter.entry<SaveEntry>(kSaveOrdinal)(&request);
        // Freed before the status is asserted, so that a failed save does not leave the test with
        // the image still allocated.
        hostBitmapFree(&image);
        ASSERT_EQ(status, FLT_SUCCESS);
        EXPECT_EQ(conversion.begun, 1);
        // The filter reports back through the request: Flags was zero before the call.
        EXPECT_NE(request.Flags & SAVE_FLAG_TRUE_COLOR, 0u);

        Probed probed = probe(filter, file.path());
        ASSERT_EQ(probed.status, FLT_SUCCESS);
        EXPECT_EQ(probed.info.Width, size.width);
        EXPECT_EQ(probed.info.Height, size.height);
        EXPECT_EQ(probed.info.BitsPerPixel, 24);
        EXPECT_EQ(probed.info.XResolution, 96);
        Loaded loaded = load(filter, file.path(), probed.info);
        ASSERT_EQ(loaded.status, FLT_SUCCESS);
        // Compared as a plain truth value, so a mismatch does not print every byte of the image.
        EXPECT_TRUE(loaded.received.rows == rows);
    }
}

// One layer loaded back through the library: its rows and its transparency.
struct LoadedLayer {
    int32_t status = 0;
    LayerInfo info{};
    ReceivedRows received;
    Bytes alpha;
};

// Does not probe: the caller passes the layer's size, and the depth is fixed at 24 bits.
LoadedLayer loadLayer(const FilterModule &filter, const std::string &path, int32_t index, int32_t width,
                      int32_t height) {
    LoadedLayer result;
    HostBitmap bitmap{}, alpha{};
    hostBitmapInit(&bitmap, width, height, 24);
    result.info.size = FLT_LAYER_INFO_SIZE;
    // Points at a bitmap local to this function. After the return only the other fields of info
    // may be read; the transparency itself is handed back in alpha.
    result.info.transparencyBitmap = &alpha;
    LoadRequest request{};
    request.FileName = path.c_str();
    request.Bitmap = &bitmap;
    request.RowCallback = storeRow;
    request.UserData = reinterpret_cast<FltHostValue>(&result.received);
    request.LayerIndex = index;
    request.Layer = &result.info;
    result.status = filter.entry<LoadEntry>(kLoadOrdinal)(&request);
    Bytes row(static_cast<size_t>(width));
    // A row that cannot be read at full width adds nothing, so a missing or narrower bitmap leaves
    // alpha short and the caller's comparison fails.
    for (int32_t r = 0; r < height; ++r)
        if (hostBitmapGetRow(&alpha, row.data(), r, 0, width) == width)
            result.alpha.insert(result.alpha.end(), row.begin(), row.end());
    hostBitmapFree(&alpha);
    return result;
}

TEST(FilterDll, SavesLayersThroughTheLibraryAndLoadsThemBack) {
    LedgerGuard ledger;
    FilterModule filter;
    ASSERT_TRUE(filter.loaded());
    const std::vector<Bytes> rows = rgbRows(9, 7);
    HostBitmap image{};
    ASSERT_EQ(hostBitmapInit(&image, 9, 7, 24), HOST_OK);
    ASSERT_EQ(hostBitmapAllocate(&image, 1), HOST_OK);
    for (int32_t r = 0; r < 7; ++r) hostBitmapPutRow(&image, rows[r].data(), r, 0, 27);

    // Layer 0: 4 x 3 at (-1, 2) with a transparency bitmap; layer 1: 9 x 7, opaque, "mul ".
    struct LayerPixels {
        int32_t width, height;
        std::vector<Bytes> rows;
        Bytes alpha;
    };
    LayerPixels layers[2] = {{4, 3, rgbRows(4, 3), {}}, {9, 7, rgbRows(9, 7), {}}};
    // Twelve different values, 0 to 231 in steps of 21, so a shifted or swapped row is noticed.
    for (int k = 0; k < 12; ++k) layers[0].alpha.push_back(static_cast<uint8_t>(k * 21));
    // 9 x 7 = 63 pixels. This layer is saved without a transparency bitmap and must read back as
    // fully opaque.
    layers[1].alpha.assign(63, 255);
    HostBitmapList list = hostListCreate();
    HostBitmap alpha{};
    ASSERT_EQ(hostBitmapInit(&alpha, 4, 3, 8), HOST_OK);
    ASSERT_EQ(hostBitmapAllocate(&alpha, 1), HOST_OK);
    for (int32_t r = 0; r < 3; ++r) hostBitmapPutRow(&alpha, layers[0].alpha.data() + 4 * r, r, 0, 4);
    for (LayerPixels &layer : layers) {
        HostBitmap bitmap{};
        ASSERT_EQ(hostBitmapInit(&bitmap, layer.width, layer.height, 24), HOST_OK);
        ASSERT_EQ(hostBitmapAllocate(&bitmap, 1), HOST_OK);
        for (int32_t r = 0; r < layer.height; ++r)
            hostBitmapPutRow(&bitmap, layer.rows[r].data(), r, 0, 3 * layer.width);
        // The loop does not free the bitmap after appending it; hostListDestroy below is what
        // releases the layers.
        ASSERT_EQ(hostListAppend(list, &bitmap), HOST_OK);
    }
    LayerInfo infos[2]{};
    // The fields are size, left, top, opacity, clipping, blend key and transparency. A left of -1
    // puts the layer partly outside the canvas and checks that negative positions survive the
    // file.
    infos[0] = {FLT_LAYER_INFO_SIZE, -1, 2, 200, 0, {'n', 'o', 'r', 'm'}, &alpha};
    infos[1] = {FLT_LAYER_INFO_SIZE, 0, 0, 255, 1, {'m', 'u', 'l', ' '}, nullptr};

    TempFile file(".psd");
    Conversion conversion;
    SaveRequest request = saveRequest(file, &image, conversion);
    // The list and the infos are matched by position, so both must hold LayerCount entries in the
    // same order.
    request.LayerList = list;
    request.LayerInfos = infos;
    request.LayerCount = 2;
    const int32_t status = filter.entry<SaveEntry>(kSaveOrdinal)(&request);
    // List, transparency and image are all released before the status is asserted, so an early
    // exit leaves none of them behind.
    hostListDestroy(list);
    hostBitmapFree(&alpha);
    hostBitmapFree(&image);
    ASSERT_EQ(status, FLT_SUCCESS);

    Probed probed = probe(filter, file.path());
    ASSERT_EQ(probed.status, FLT_SUCCESS);
    EXPECT_EQ(probed.info.LayerCount, 2u);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        const LayerPixels &saved = layers[i];
        LoadedLayer loaded = loadLayer(filter, file.path(), i, saved.width, saved.height);
        ASSERT_EQ(loaded.status, FLT_SUCCESS);
        EXPECT_EQ(loaded.info.left, infos[i].left);
        EXPECT_EQ(loaded.info.top, infos[i].top);
        EXPECT_EQ(loaded.info.opacity, infos[i].opacity);
        EXPECT_EQ(loaded.info.clipping, infos[i].clipping);
        // The key is four characters with no terminating zero, so it is compared by length and not
        // as a string.
        EXPECT_EQ(std::memcmp(loaded.info.blendModeKey, infos[i].blendModeKey, 4), 0);
        EXPECT_TRUE(loaded.received.rows == saved.rows);
        EXPECT_EQ(loaded.alpha, saved.alpha);
    }
}

// Names, visibility and groups written through ordinal 104 and read back
// through ordinal 103: the stdcall callback of the walk included.
struct DescribedNames {
    // The three vectors grow together, one element for each layer in the order of the walk.
    std::vector<std::string> names;
    std::vector<int> hidden;
    std::vector<int> kinds;
};

int32_t FLT_CALL noteLayer(const LayerDescription *layer, FltHostValue user) {
    auto *described = reinterpret_cast<DescribedNames *>(user);
    // Builds the string from pointer and length, so it does not depend on a terminating zero and
    // owns its bytes after the callback returns.
    described->names.emplace_back(layer->name, layer->nameLength);
    described->hidden.push_back(layer->hidden);
    described->kinds.push_back(layer->sectionKind);
    return FLT_SUCCESS;
}

TEST(FilterDll, SavesNamedLayersAndDescribesThemThroughTheLibrary) {
    LedgerGuard ledger;
    FilterModule filter;
    ASSERT_TRUE(filter.loaded());
    HostBitmap image{};
    ASSERT_EQ(hostBitmapInit(&image, 4, 3, 24), HOST_OK);
    ASSERT_EQ(hostBitmapAllocate(&image, 1), HOST_OK);
    HostBitmapList list = hostListCreate();
    // Layers 0 and 2 only mark the ends of the group and are empty; the 4 x 3 layer between them
    // is the one with pixels.
    for (int32_t side : {0, 4, 0}) {
        HostBitmap bitmap{};
        ASSERT_EQ(hostBitmapInit(&bitmap, side, side == 0 ? 0 : 3, 24), HOST_OK);
        // An empty bitmap has no pixels to allocate, so it goes into the list with its description
        // alone.
        if (side != 0) {
            ASSERT_EQ(hostBitmapAllocate(&bitmap, 1), HOST_OK);
        }
        ASSERT_EQ(hostListAppend(list, &bitmap), HOST_OK);
    }
    // PSD files list layers from the bottom up, so a group's end marker comes before its contents
    // and its opening record after them. The middle name is UTF-8 with a two-byte and a four-byte
    // character; the latter needs two units in UTF-16.
    const LayerExtra extras[3] = {{"</Layer group>", 9, FLT_SECTION_GROUP_END, {0, 0, 0, 0}},
                                  {"Caf\xC3\xA9 \xF0\x9F\x8E\xA8", 9 | FLT_LAYER_FLAG_HIDDEN, FLT_SECTION_LAYER, {0, 0, 0, 0}},
                                  {"Group", 9, FLT_SECTION_GROUP_OPEN, {0, 0, 0, 0}}};
    TempFile file(".psd");
    Conversion conversion;
    // LayerInfos stays null here; the names, flags and section kinds travel in extras, which must
    // have LayerCount entries.
    SaveRequest request = saveRequest(file, &image, conversion);
    request.LayerList = list;
    request.LayerCount = 3;
    const int32_t status = filter.entry<SaveLayersEntry>(kSaveLayersOrdinal)(&request, extras);
    hostListDestroy(list);
    hostBitmapFree(&image);
    ASSERT_EQ(status, FLT_SUCCESS);

    DescribedNames described;
    const int32_t handle = hostFileOpen(file.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    ASSERT_GE(handle, 0);
    const int32_t walked = filter.entry<DescribeEntry>(kDescribeOrdinal)(handle, noteLayer,
                                                                        reinterpret_cast<FltHostValue>(&described));
    hostFileClose(handle);
    ASSERT_EQ(walked, FLT_SUCCESS);
    EXPECT_EQ(described.names,
              (std::vector<std::string>{"</Layer group>", "Caf\xC3\xA9 \xF0\x9F\x8E\xA8", "Group"}));
    EXPECT_EQ(described.hidden, (std::vector<int>{0, 1, 0}));
    // The kinds come back in the order written: group end 3, ordinary layer 0, open group 1.
    EXPECT_EQ(described.kinds, (std::vector<int>{3, 0, 1}));
}

}  // namespace
