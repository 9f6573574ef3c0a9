// psdtool's layer-stack renderer on an 8000 x 6000 stack of three full-size
// photo-like layers (multiply, screen with alpha, normal with alpha), read
// from host bitmaps as psdtool holds them, beside the layered save of the same
// stack. Reports the peak memory the render adds beside the layers' own size.
// With PSDBENCH_STACK_FILE set, the save's file is kept there for
// bench/psdtools_composite.py, which times psd-tools on the same layers.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bitmaps/layer_stack_renderer.h"
#include "host/host_kernel.h"
#include "host/host_list.h"
#include "psdfilter.h"
#include "support/conversion_host.h"
#include "support/peak_memory.h"
#include "support/plane_bitmap.h"
#include "support/synthetic_image.h"

namespace {

using psdbench::bitmapOf;
using psdbench::Look;
using psdbench::resetPeak;
using psdbench::statusBytes;

constexpr int kLayers = 3;
constexpr std::array<const char *, kLayers> kModes{"mul ", "scrn", "norm"};

// The three layers as the save takes them: colour bitmaps in a host list, a
// transparency bitmap each (the bottom one opaque).
struct StackLayers {
    HostBitmapList list = hostListCreate();
    std::array<HostBitmap, kLayers> alpha{};
    std::array<LayerInfo, kLayers> infos{};
    size_t bytes = 0;

    StackLayers() {
        const uint32_t w = psdbench::benchWidth, h = psdbench::benchHeight;
        for (int i = 0; i < kLayers; ++i) {
            // Each layer's gradients turn another way; alpha from the flat look's blocks.
            HostBitmap colour = bitmapOf({psdbench::plane8(Look::Photo, w, h, i % 3),
                                          psdbench::plane8(Look::Photo, w, h, (i + 1) % 3),
                                          psdbench::plane8(Look::Photo, w, h, (i + 2) % 3)},
                                         w, h);
            hostListAppend(list, &colour);
            psdbench::Bytes a = i == 0 ? psdbench::Bytes(static_cast<size_t>(w) * h, 255)
                                       : psdbench::plane8(Look::Flat, w, h, i);
            alpha[i] = bitmapOf({a}, w, h);
            infos[i].size = FLT_LAYER_INFO_SIZE;
            infos[i].opacity = 255;
            std::memcpy(infos[i].blendModeKey, kModes[i], 4);
            infos[i].transparencyBitmap = &alpha[i];
        }
        bytes = kLayers * 4 * static_cast<size_t>(w) * h;
    }
    ~StackLayers() {
        hostListDestroy(list);
        for (HostBitmap &a : alpha) hostBitmapFree(&a);
    }
    HostBitmap colour(int i) const {
        HostBitmap item{};
        hostListGetItem(list, i, &item);
        return item;
    }
};

StackLayers &layers() {
    static StackLayers stack;
    return stack;
}

// The renderer's records, reading each row from the layer's bitmaps into one
// RGBA scratch row per layer, as psdtool would hand its layers over.
struct RendererInput {
    std::vector<psdtool::StackEntry> entries;
    std::array<std::vector<uint8_t>, kLayers> scratch;

    explicit RendererInput(const StackLayers &stack) {
        for (int i = 0; i < kLayers; ++i) {
            const HostBitmap colour = stack.colour(i);
            const HostBitmap &alpha = stack.alpha[i];
            std::vector<uint8_t> &row = scratch[i];
            row.resize(static_cast<size_t>(colour.width) * 4);
            psdtool::StackEntry e;
            e.pixels.width = colour.width;
            e.pixels.height = colour.height;
            e.pixels.layout = psdtool::StackPixelLayout::Rgba;
            e.pixels.row = [colour, alpha, &row](int32_t y) {
                const uint8_t *rgb = colour.pixels + static_cast<size_t>(y) * colour.bytesPerLine;
                const uint8_t *a = alpha.pixels + static_cast<size_t>(y) * alpha.bytesPerLine;
                for (int32_t x = 0; x < colour.width; ++x) {
                    std::memcpy(&row[4 * x], rgb + 3 * x, 3);
                    row[4 * x + 3] = a[x];
                }
                return row.data();
            };
            std::memcpy(e.blendKey.data(), kModes[i], 4);
            entries.push_back(std::move(e));
        }
    }
};

void renderStack(benchmark::State &state, psdtool::StackBackdrop backdrop) {
    StackLayers &stack = layers();
    RendererInput input(stack);
    uint64_t peak = 0, sum = 0;
    for (auto _ : state) {
        resetPeak();
        const uint64_t before = statusBytes("VmRSS:");
        psdtool::LayerStackRenderer renderer(input.entries, {psdbench::benchWidth, psdbench::benchHeight, true},
                                             backdrop);
        if (!renderer.render([&](int32_t, const uint8_t *row) { sum += row[0]; })) {
            state.SkipWithError("the stack was refused");
            break;
        }
        const uint64_t after = statusBytes("VmHWM:");
        if (after > before && after - before > peak) peak = after - before;
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stack.bytes));
    state.counters["layers_MB"] = static_cast<double>(stack.bytes) / 1e6;
    state.counters["peak_added_MB"] = static_cast<double>(peak) / 1e6;
}

std::string outputPath() {
    if (const char *kept = std::getenv("PSDBENCH_STACK_FILE")) return kept;
    std::error_code ec;
    const std::string dir = std::filesystem::is_directory("/dev/shm", ec)
                                ? "/dev/shm"
                                : std::filesystem::temp_directory_path().string();
    return dir + "/psdbench-stack-" + std::to_string(getpid()) + ".psd";
}

// fltSave of the same three layers with a full-size composite.
void layeredSave(benchmark::State &state) {
    StackLayers &stack = layers();
    static const psdfuzz::MemoryImage composite = [] {
        psdfuzz::MemoryImage m;
        m.width = psdbench::benchWidth;
        m.height = psdbench::benchHeight;
        m.bitsPerPixel = 24;
        m.mainBitsPerPixel = 24;
        const size_t pixels = static_cast<size_t>(m.width) * m.height;
        m.pixels = psdbench::interleave({psdbench::plane8(Look::Photo, m.width, m.height, 0),
                                         psdbench::plane8(Look::Photo, m.width, m.height, 1),
                                         psdbench::plane8(Look::Photo, m.width, m.height, 2)},
                                        pixels);
        return m;
    }();
    const std::string path = outputPath();
    for (auto _ : state) {
        psdfuzz::ConversionHost host(composite);
        SaveRequest request = host.request(path.c_str(), 24);
        request.LayerList = stack.list;
        request.LayerInfos = stack.infos.data();
        request.LayerCount = kLayers;
        const int32_t status = fltSave(&request);
        if (status != FLT_SUCCESS) {
            state.SkipWithError(("fltSave failed: " + std::to_string(status)).c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stack.bytes));
    std::error_code ec;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path, ec)) / 1e6;
    if (std::getenv("PSDBENCH_STACK_FILE") == nullptr) std::remove(path.c_str());
}

BENCHMARK_CAPTURE(renderStack, on_white, psdtool::StackBackdrop::White)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(renderStack, transparent, psdtool::StackBackdrop::Transparent)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(layeredSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
