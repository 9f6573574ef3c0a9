// Bands packed on worker threads and handed back in image order, so that the
// writer's thread alone writes the file. With one thread, bands are packed
// where they are submitted. Bands in flight are bounded, and so is memory.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "formats/png_band.h"

namespace psdtool {

class PngBandPipeline {
public:
    PngBandPipeline(const PngBandLayout &layout, unsigned threads);
    // Stops the workers: bands not packed yet are dropped.
    ~PngBandPipeline();
    PngBandPipeline(const PngBandPipeline &) = delete;
    PngBandPipeline &operator=(const PngBandPipeline &) = delete;

    using Emit = std::function<void(const PngBand &)>;
    // An empty band to fill, its buffers kept from an earlier one.
    std::unique_ptr<PngBand> emptyBand();
    // Queues `band` and emits the packed bands at the head, in order; waits
    // while too many are in flight. Rethrows a packing failure.
    void submit(std::unique_ptr<PngBand> band, const Emit &emit);
    // Emits every band still in flight.
    void drain(const Emit &emit);

private:
    struct Slot {
        std::unique_ptr<PngBand> band;
        bool packed = false;
    };
    void work(PngBandPacker &packer);
    void emitHead(const Emit &emit);  // waits for the head band to be packed

    std::unique_ptr<PngBandPacker> inline_;  // one thread: packs in submit
    std::vector<std::unique_ptr<PngBandPacker>> packers_;
    std::vector<std::thread> workers_;
    size_t maxInFlight_ = 1;

    std::mutex mutex_;
    std::condition_variable queued_;  // a band to pack, or stop
    std::condition_variable packed_;  // a band was packed
    std::deque<std::shared_ptr<Slot>> inFlight_;  // image order; the writer's thread only
    std::deque<std::shared_ptr<Slot>> waiting_;   // not taken by a worker yet
    std::vector<std::unique_ptr<PngBand>> spare_;
    bool stopping_ = false;
};

}  // namespace psdtool
