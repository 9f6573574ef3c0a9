// The layer directory on files of many tiny layers: fltInfo counting them,
// fltInfo describing the last one (every record read), and fltDescribeLayers
// walking them all.
#include <benchmark/benchmark.h>

#include <string>

#include "host/host_kernel.h"
#include "psdfilter.h"
#include "support/psd_writer.h"

namespace {

using psdtest::Bytes;
using psdtest::TempFile;

// Gray 1 x 1 document of `count` 1 x 1 layers, one raw channel each, named as
// a writer of real files names them.
Bytes manyLayers(int count) {
    psdtest::PsdSpec spec;
    spec.channels = 1;
    spec.mode = 1;
    spec.planes = {Bytes{0x80}};
    for (int i = 0; i < count; ++i) {
        psdtest::Layer layer;
        layer.bottom = layer.right = 1;
        psdtest::LayerChannel grey;
        grey.plane = Bytes{0x80};
        layer.channels.push_back(grey);
        layer.name = "Layer " + std::to_string(i);
        spec.layers.push_back(layer);
    }
    return psdtest::buildPsd(spec);
}

int32_t probe(int32_t file, LoadRequest *load) {
    ImageFileInfo info{};
    InfoRequest request{file, &info, load};
    return fltInfo(&request);
}

void withFile(benchmark::State &state, int32_t (*run)(int32_t file, int count)) {
    const int count = static_cast<int>(state.range(0));
    TempFile psd(manyLayers(count));
    const int32_t file = hostFileOpen(psd.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ);
    for (auto _ : state) {
        if (run(file, count) != FLT_SUCCESS) state.SkipWithError("call failed");
    }
    hostFileClose(file);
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
        load.LayerIndex = count - 1;
        load.Layer = &layer;
        return probe(file, &load);
    });
}

int32_t FLT_CALL countLayer(const LayerDescription *, FltHostValue user) {
    ++*reinterpret_cast<int *>(user);
    return FLT_SUCCESS;
}

void DescribeAll(benchmark::State &state) {
    withFile(state, [](int32_t file, int count) {
        int seen = 0;
        const int32_t status = fltDescribeLayers(file, countLayer, reinterpret_cast<FltHostValue>(&seen));
        return seen == count ? status : FLT_INVALID_FORMAT;
    });
}

}  // namespace

BENCHMARK(DescribeAll)->Arg(8000)->Arg(32767)->Unit(benchmark::kMillisecond);
BENCHMARK(ProbeCount)->Arg(8000)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProbeLastLayer)->Arg(8000)->Arg(32767)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
