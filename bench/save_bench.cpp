// fltSave writing an 8000 x 6000 24-bit image from memory (packing, gathering
// the planes, writing), in MB/s of image bytes, beside a plain write of the
// same number of bytes through the host; and a layered save of that image with
// a full-size photo layer with transparency and a small offset layer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/host_kernel.h"
#include "host/host_list.h"
#include "psdfilter.h"
#include "support/conversion_host.h"
#include "support/plane_bitmap.h"
#include "support/synthetic_image.h"

namespace {

// Prefers the memory-backed /dev/shm, so that disk speed weighs less on the result. The error_code
// overload turns a missing directory into false instead of an exception.
std::string outputPath() {
    std::error_code ec;
    std::string dir = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm"
                                                                     : std::filesystem::temp_directory_path().string();
    return dir + "/psdbench-save-" + std::to_string(getpid()) + ".psd";
}

// The first call builds both looks, whichever is asked for, at 8000 x 6000 x 3 = 144 million bytes
// each. They then live until exit, so the returned reference stays valid. Callers fetch it before
// their timed loop to keep the building out of the measurement.
const psdfuzz::MemoryImage &image(psdbench::Look look) {
    auto make = [](psdbench::Look l) {
        psdfuzz::MemoryImage m;
        m.width = psdbench::benchWidth;
        m.height = psdbench::benchHeight;
        m.bitsPerPixel = 24;
        m.mainBitsPerPixel = 24;
        size_t pixels = static_cast<size_t>(m.width) * m.height;
        m.pixels = psdbench::interleave({psdbench::plane8(l, m.width, m.height, 0),
                                         psdbench::plane8(l, m.width, m.height, 1),
                                         psdbench::plane8(l, m.width, m.height, 2)},
                                        pixels);
        return m;
    };
    static const psdfuzz::MemoryImage photo = make(psdbench::Look::Photo);
    static const psdfuzz::MemoryImage flat = make(psdbench::Look::Flat);
    return look == psdbench::Look::Photo ? photo : flat;
}

void save(benchmark::State &state, psdbench::Look look) {
    const psdfuzz::MemoryImage &source = image(look);
    const std::string path = outputPath();
    for (auto _ : state) {
        // Each save gets a fresh host, which must outlive the request made from it; its
        // construction is timed along with the save.
        psdfuzz::ConversionHost host(source);
        SaveRequest request = host.request(path.c_str(), 24);
        int32_t status = fltSave(&request);
        if (status != FLT_SUCCESS) {
            state.SkipWithError(("fltSave failed: " + std::to_string(status)).c_str());
            break;
        }
    }
    // Counts image bytes, not file bytes, so photo and flat are rated on the same amount of input
    // however well they pack.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.pixels.size()));
    std::error_code ec;
    // Reads the size of the file left by the last iteration, so it must come before the remove.
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path, ec)) / 1e6;
    std::remove(path.c_str());
}

// The image's bytes written a row at a time through the host's file writes.
void plainWrite(benchmark::State &state) {
    const psdfuzz::MemoryImage &source = image(psdbench::Look::Photo);
    const std::string path = outputPath();
    const size_t rowBytes = source.rowBytes();
    for (auto _ : state) {
        int32_t file = hostFileOpen(path.c_str(), HOST_OPEN_WRITE, HOST_PERMIT_WRITE);
        for (int32_t y = 0; y < source.height; ++y)
            hostFileWrite(file, source.row(y), static_cast<int32_t>(rowBytes));
        hostFileClose(file);
    }
    // The same byte count as in save, so the two MB/s figures compare directly.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.pixels.size()));
    std::remove(path.c_str());
}

// The layers of the layered save, made once: the list owns the layer pixels.
struct BenchLayers {
    // The initialiser runs before the constructor body, which appends to this list. infos[0]
    // points at the alpha member and the destructor releases both, so an object of this type must
    // stay in place and not be copied.
    HostBitmapList list = hostListCreate();
    HostBitmap alpha{};
    LayerInfo infos[2]{};
    size_t bytes = 0;  // layer and transparency pixels written

    BenchLayers() {
        using psdbench::Look;
        const uint32_t w = psdbench::benchWidth, h = psdbench::benchHeight;
        HostBitmap photo = psdbench::bitmapOf({psdbench::plane8(Look::Photo, w, h, 2), psdbench::plane8(Look::Photo, w, h, 0),
                                     psdbench::plane8(Look::Photo, w, h, 1)}, w, h);
        alpha = psdbench::bitmapOf({psdbench::plane8(Look::Flat, w, h, 1)}, w, h);
        const uint32_t sw = 640, sh = 480;
        HostBitmap small = psdbench::bitmapOf({psdbench::plane8(Look::Flat, sw, sh, 0), psdbench::plane8(Look::Flat, sw, sh, 1),
                                     psdbench::plane8(Look::Flat, sw, sh, 2)}, sw, sh);
        // The append order must match infos: entry 0 is the photo, entry 1 the small layer. The
        // list takes over both bitmaps, so they are not freed here.
        hostListAppend(list, &photo);
        hostListAppend(list, &small);
        for (LayerInfo &info : infos) {
            info.size = FLT_LAYER_INFO_SIZE;
            info.opacity = 255;
            // The key is exactly four characters, copied without the terminating null.
            std::memcpy(info.blendModeKey, "norm", 4);
        }
        infos[0].transparencyBitmap = &alpha;
        // The small layer covers x 1200 to 1840 and y 900 to 1380, inside the image.
        infos[1].left = 1200;
        infos[1].top = 900;
        // Four bytes a pixel for both layers: 4 x (48000000 + 307200) = 193228800.
        bytes = 4 * (static_cast<size_t>(w) * h + static_cast<size_t>(sw) * sh);
    }
    ~BenchLayers() {
        hostListDestroy(list);
        // alpha was never appended to the list, so it needs its own release.
        hostBitmapFree(&alpha);
    }
};

void layeredSave(benchmark::State &state) {
    const psdfuzz::MemoryImage &source = image(psdbench::Look::Photo);
    // Static because the library may call this function several times while settling the iteration
    // count; the layers are built once, before the timed loop.
    static BenchLayers layers;
    const std::string path = outputPath();
    for (auto _ : state) {
        psdfuzz::ConversionHost host(source);
        SaveRequest request = host.request(path.c_str(), 24);
        request.LayerList = layers.list;
        request.LayerInfos = layers.infos;
        // Must equal the number of bitmaps in the list and of entries in infos.
        request.LayerCount = 2;
        int32_t status = fltSave(&request);
        if (status != FLT_SUCCESS) {
            state.SkipWithError(("fltSave failed: " + std::to_string(status)).c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.pixels.size() + layers.bytes));
    std::error_code ec;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path, ec)) / 1e6;
    std::remove(path.c_str());
}

// Wall-clock time, because time spent waiting on file writes would not show up as CPU time.
BENCHMARK_CAPTURE(save, photo, psdbench::Look::Photo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(save, flat, psdbench::Look::Flat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(layeredSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
