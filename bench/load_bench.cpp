// fltLoad decoding the composite of 8000 x 6000 images into a host row sink,
// in MB/s of delivered pixels, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "host/host_kernel.h"
#include "psdfilter.h"
#include "support/synthetic_image.h"
#include "support/touch_rows.h"

namespace {

// The files are made once per process, in a directory removed at exit.
class BenchDirectory {
public:
    BenchDirectory() {
        // The process id in the name keeps two benchmark runs at the same time out of each other's
        // files.
        dir_ = std::filesystem::temp_directory_path() / ("psdbench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    ~BenchDirectory() {
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the process.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Writes the file on the first request for its name and returns the stored path after that.
    // The reference stays valid while other files are added, because map nodes don't move.
    const std::string &file(const psdbench::BenchFile &f) {
        auto it = paths_.find(f.name);
        if (it != paths_.end()) return it->second;
        std::string path = (dir_ / (f.name + ".psd")).string();
        psdbench::writeBenchPsd(f, path);
        return paths_.emplace(f.name, path).first->second;
    }
private:
    std::filesystem::path dir_;
    std::map<std::string, std::string> paths_;
};

BenchDirectory &files() {
    // Built on the first call, from inside a running benchmark, and destroyed at normal exit,
    // which removes the directory.
    static BenchDirectory dir;
    return dir;
}

using psdbench::RowTouches;
using psdbench::touchRow;

void loadComposite(benchmark::State &state, const psdbench::BenchFile &file) {
    // Looked up before the timed loop, so making the file isn't measured; when the library calls
    // this function again, the path comes from the map.
    const std::string &path = files().file(file);
    HostBitmap bitmap{};
    bitmap.width = psdbench::benchWidth;
    bitmap.height = psdbench::benchHeight;
    bitmap.bitsPerPixel = file.bitsPerPixel;
    // Rounds a row up to whole 4-byte units: 8000 pixels at 24 bits give (192000 + 31) >> 3 =
    // 24003, masked to 24000; 3 pixels would give 12 for 9 bytes of colour.
    bitmap.bytesPerLine = static_cast<int32_t>(((bitmap.width * file.bitsPerPixel + 31) >> 3) & ~3);
    for (auto _ : state) {
        RowTouches sink;
        LoadRequest request{};
        request.FileName = path.c_str();
        request.Bitmap = &bitmap;
        request.RowCallback = touchRow;
        request.UserData = reinterpret_cast<FltHostValue>(&sink);
        int32_t status = fltLoad(&request);
        // A success status alone isn't enough: the callback must also have run once for each of
        // the 6000 rows.
        if (status != FLT_SUCCESS || sink.rows != bitmap.height) {
            state.SkipWithError(("fltLoad failed: " + std::to_string(status)).c_str());
            break;
        }
        benchmark::DoNotOptimize(sink.sum);
    }
    // Counts what the load delivers, not what the file stores: 144,000,000 bytes at 24 bits, also
    // for the four-channel file, and 96,000,000 at 16 bits.
    const int64_t delivered = static_cast<int64_t>(psdbench::benchWidth) * psdbench::benchHeight * (file.bitsPerPixel / 8);
    state.SetBytesProcessed(state.iterations() * delivered);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

// The same delivered bytes copied row by row from one buffer to another.
void memcpyRows(benchmark::State &state) {
    const size_t rowBytes = psdbench::benchWidth * 3;
    std::unique_ptr<uint8_t[]> source(new uint8_t[rowBytes * psdbench::benchHeight]);
    std::memset(source.get(), 0x5A, rowBytes * psdbench::benchHeight);
    std::unique_ptr<uint8_t[]> target(new uint8_t[rowBytes * psdbench::benchHeight]);
    for (auto _ : state) {
        for (uint32_t y = 0; y < psdbench::benchHeight; ++y)
            std::memcpy(target.get() + y * rowBytes, source.get() + y * rowBytes, rowBytes);
        // Together these make the compiler treat the copied bytes as observed; otherwise it could
        // drop the copies.
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rowBytes * psdbench::benchHeight));
}

// Registers during static initialisation, before main runs the benchmarks. The lambdas keep
// references to entries of benchFiles(), whose static vector stays alive and unchanged.
[[maybe_unused]] const bool registered = [] {
    for (const auto &file : psdbench::benchFiles()) {
        benchmark::RegisterBenchmark(("fltLoad/" + file.name).c_str(),
                                     [&file](benchmark::State &state) { loadComposite(state, file); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("memcpy/rgb-8000x6000", memcpyRows)->Unit(benchmark::kMillisecond)->UseRealTime();
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
