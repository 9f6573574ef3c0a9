// The layer directory on files of many tiny layers: fltInfo counting them,
// fltInfo describing the last one (every record read), and fltDescribeLayers
// walking them all; and every layer exported, by fltLoad per layer (each
// walking the layers before it) or by one describe and fltLoadLayerAt.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "host/host_kernel.h"
#include "psdfilter.h"
#include "support/many_layers.h"
#include "support/psd_writer.h"

namespace {

using psdtest::TempFile;

// The ImageFileInfo is dropped on return, so only the status reaches the caller; with a load
// request, layer details go to the LayerInfo that the request points to.
int32_t probe(int32_t file, LoadRequest *load) {
    ImageFileInfo info{};
    InfoRequest request{file, &info, load};
    return fltInfo(&request);
}

// The document is built and opened before the timed loop, so neither is measured, and one handle
// serves every iteration. run is a plain function pointer, so the lambdas passed in cannot
// capture; that is why count comes as an argument.
void withFile(benchmark::State &state, int32_t (*run)(int32_t file, int count)) {
    const int count = static_cast<int>(state.range(0));
    TempFile psd(psdbench::manyLayers(count));
    const int32_t file = hostFileOpen(psd.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    for (auto _ : state) {
        if (run(file, count) != FLT_SUCCESS) state.SkipWithError("call failed");
    }
    hostFileClose(file);
    // Items are layers, not calls: 10 iterations over 8000 layers count as 80000 items.
    state.SetItemsProcessed(state.iterations() * count);
}

void ProbeCount(benchmark::State &state) {
    withFile(state, [](int32_t file, int) { return probe(file, nullptr); });
}

void ProbeLastLayer(benchmark::State &state) {
    withFile(state, [](int32_t file, int count) {
        LayerInfo layer{};
        layer.size = FLT_LAYER_INFO_SIZE;
        LoadRequest load{};
        // Layer indexes start at 0, so with 8000 layers this asks for 7999.
        load.LayerIndex = count - 1;
        load.Layer = &layer;
        return probe(file, &load);
    });
}

// user carries the address of DescribeAll's counter as an integer, so the counter must outlive the
// walk.
int32_t FLT_CALL countLayer(const LayerDescription *, FltHostValue user) {
    ++*reinterpret_cast<int *>(user);
    return FLT_SUCCESS;
}

void DescribeAll(benchmark::State &state) {
    withFile(state, [](int32_t file, int count) {
        int seen = 0;
        const int32_t status = fltDescribeLayers(file, countLayer, reinterpret_cast<FltHostValue>(&seen));
        // A walk that succeeds but misses or repeats a layer must still fail the benchmark, so a
        // wrong count overrides the status.
        return seen == count ? status : FLT_INVALID_FORMAT;
    });
}

// What a located export needs from the walk: the offsets for fltLoadLayerAt, and the size that
// would otherwise take a probe.
struct Described {
    LayerLocation location;
    int32_t width, height;
};

int32_t FLT_CALL keepLocation(const LayerDescription *layer, FltHostValue user) {
    // Right and bottom are exclusive: left 0 and right 1 give a width of 1. Entries are appended
    // in walk order, and ExportEveryLayer takes entry i for layer i.
    reinterpret_cast<std::vector<Described> *>(user)->push_back(
        Described{{sizeof(LayerLocation), layer->index, layer->recordOffset, layer->channelDataOffset},
                  layer->right - layer->left,
                  layer->bottom - layer->top});
    return FLT_SUCCESS;
}

// Discards the rows, so that storing them adds nothing to the measured export.
int32_t FLT_CALL dropRow(FltHostValue, HostBitmap *, const uint8_t *, int32_t, int32_t, int32_t, FltHostValue) {
    return FLT_SUCCESS;
}

// What a host exporting layer `index` does: without a description, probe it
// for its size (which reads every record); then load it.
int32_t exportLayer(const std::string &path, int32_t file, int32_t index, const Described *described) {
    LayerInfo layer{};
    layer.size = FLT_LAYER_INFO_SIZE;
    LoadRequest load{};
    load.LayerIndex = index;
    load.Layer = &layer;
    ImageFileInfo info{};
    if (described != nullptr) {
        info.Width = described->width;
        info.Height = described->height;
        info.BitsPerPixel = 8;  // a grey document's layers
    } else {
        InfoRequest request{file, &info, &load};
        const int32_t status = fltInfo(&request);
        // Nothing is allocated yet, so this return has nothing to free.
        if (status != FLT_SUCCESS) return status;
    }
    HostBitmap rows{};
    // Sets up the dimensions only; no pixel storage is requested, because the rows go to the
    // callback.
    hostBitmapInit(&rows, info.Width, info.Height, info.BitsPerPixel);
    load.FileName = path.c_str();
    load.Bitmap = &rows;
    load.RowCallback = dropRow;
    // Both loads find the document by FileName; the open handle serves only the probe above.
    const int32_t status = described != nullptr ? fltLoadLayerAt(&load, &described->location) : fltLoad(&load);
    hostBitmapFree(&rows);
    return status;
}

void ExportEveryLayer(benchmark::State &state, bool located) {
    const int count = static_cast<int>(state.range(0));
    TempFile psd(psdbench::manyLayers(count));
    const int32_t file = hostFileOpen(psd.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    for (auto _ : state) {
        std::vector<Described> locations;
        // When not located, the first operand skips the describe and the vector stays empty. When
        // located, the size check is what makes locations[i] valid for each i below count. The
        // describe runs inside the timed loop, so its cost is part of the located result.
        if (located && (fltDescribeLayers(file, keepLocation, reinterpret_cast<FltHostValue>(&locations)) !=
                            FLT_SUCCESS ||
                        locations.size() != static_cast<size_t>(count))) {
            state.SkipWithError("describe failed");
            break;
        }
        // Walked, each export first probes, and a probe reads every record: 8000 layers mean 8000
        // x 8000 = 64 million record reads before the loads' own walks. Located, one describe of
        // 8000 records serves them all.
        for (int i = 0; i < count; ++i) {
            if (exportLayer(psd.path(), file, i, located ? &locations[i] : nullptr) != FLT_SUCCESS) {
                state.SkipWithError("load failed");
                break;
            }
        }
    }
    hostFileClose(file);
    state.SetItemsProcessed(state.iterations() * count);
}

// BENCHMARK registers functions taking only the state, so these two wrappers fix the flag.
void ExportLayersLocated(benchmark::State &state) { ExportEveryLayer(state, true); }
void ExportLayersWalked(benchmark::State &state) { ExportEveryLayer(state, false); }

}  // namespace

BENCHMARK(ExportLayersLocated)->Arg(8000)->Arg(32767)->Unit(benchmark::kMillisecond);
// Quadratic: one pass is enough to see it.
BENCHMARK(ExportLayersWalked)->Arg(8000)->Arg(32767)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DescribeAll)->Arg(8000)->Arg(32767)->Unit(benchmark::kMillisecond);
BENCHMARK(ProbeCount)->Arg(8000)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProbeLastLayer)->Arg(8000)->Arg(32767)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
