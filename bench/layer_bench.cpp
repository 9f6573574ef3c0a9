// fltLoad delivering one layer: an 8000 x 6000 photo-like RGB layer with
// transparency, run-length and raw, behind two earlier layers, into a host row
// sink, with the transparency channel handed over. Reports the peak memory
// the load added, beside the layer's RGBA size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/host_kernel.h"
#include "psdfilter.h"
#include "support/peak_memory.h"
#include "support/synthetic_image.h"
#include "support/touch_rows.h"

namespace {

using psdbench::resetPeak;
using psdbench::RowTouches;
using psdbench::statusBytes;
using psdbench::touchRow;

void loadLayer(benchmark::State &state, uint16_t compression) {
    // The process id in the name keeps two concurrent runs from overwriting or removing each
    // other's file.
    const auto dir = std::filesystem::temp_directory_path() / ("psdbench-layer-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (compression ? "layers-rle.psd" : "layers-raw.psd")).string();
    psdbench::writeLayeredBenchPsd(compression, path);

    HostBitmap bitmap{};
    bitmap.width = psdbench::benchWidth;
    bitmap.height = psdbench::benchHeight;
    bitmap.bitsPerPixel = 24;
    // Rows are padded to a multiple of 4 bytes: 8000 x 24 + 31 = 192031 bits, shifted to 24003
    // bytes, masked to 24000.
    bitmap.bytesPerLine = static_cast<int32_t>(((bitmap.width * 24 + 31) >> 3) & ~3);
    uint64_t peak = 0;
    for (auto _ : state) {
        // The reset must come before the reading of the resident size: the later high-water mark
        // then covers this load alone, not the making of the file or an earlier iteration.
        resetPeak();
        const uint64_t before = statusBytes("VmRSS:");
        RowTouches sink;
        HostBitmap transparency{};
        LayerInfo info{};
        info.size = FLT_LAYER_INFO_SIZE;
        info.transparencyBitmap = &transparency;
        LoadRequest request{};
        request.FileName = path.c_str();
        request.Bitmap = &bitmap;
        request.RowCallback = touchRow;
        request.UserData = reinterpret_cast<FltHostValue>(&sink);
        request.LayerIndex = psdbench::benchLayerIndex;
        request.Layer = &info;
        const int32_t status = fltLoad(&request);
        const uint64_t after = statusBytes("VmHWM:");
        // Freed before the status check, so the failure path releases it too and the next
        // iteration does not start with it resident.
        hostBitmapFree(&transparency);
        // A load that reports success but delivers fewer than 6000 rows counts as failed.
        if (status != FLT_SUCCESS || sink.rows != bitmap.height) {
            state.SkipWithError(("fltLoad failed: " + std::to_string(status)).c_str());
            break;
        }
        // The values are unsigned, so the comparison comes first to keep the difference from
        // wrapping.
        if (after > before && after - before > peak) peak = after - before;
        benchmark::DoNotOptimize(sink.sum);
    }
    // 4 x 8000 x 6000 = 192 million bytes, so a peak_per_RGBA of 0.5 means 96 MB added.
    const double rgba = 4.0 * psdbench::benchWidth * psdbench::benchHeight;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rgba));
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_per_RGBA"] = static_cast<double>(peak) / rgba;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

BENCHMARK_CAPTURE(loadLayer, photo-rle, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(loadLayer, photo-raw, 0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
