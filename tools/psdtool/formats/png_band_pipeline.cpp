/*
 * Keeps the same slots in two queues: waiting_ hands bands to whichever worker is free, while
 * inFlight_ holds submission order for the writer's thread, which emits from its head. mutex_
 * guards waiting_, stopping_ and the slots' packed flags; inFlight_ and spare_ need no lock. Call
 * drain after the last submit, or bands still in flight are never emitted.
 */
#include "formats/png_band_pipeline.h"

#include <system_error>
#include <utility>

namespace psdtool {

PngBandPipeline::PngBandPipeline(const PngBandLayout &layout, unsigned threads) {
    if (threads <= 1) {
        inline_ = std::make_unique<PngBandPacker>(layout);
        return;
    }
    for (unsigned i = 0; i < threads; ++i) packers_.push_back(std::make_unique<PngBandPacker>(layout));
    try {
        // Each thread holds a reference into packers_, so that vector is filled before the first
        // thread starts and must not grow later.
        for (auto &packer : packers_) workers_.emplace_back([this, &packer] { work(*packer); });
    } catch (const std::system_error &) {
        // Fewer threads than asked for still pack every band; none, and the
        // writer's thread packs them.
        if (workers_.empty()) inline_ = std::move(packers_.front());
    }
    // Two bands a worker: one being packed, one waiting, so none stands idle
    // while the writer's thread writes.
    maxInFlight_ = 2 * workers_.size();
}

PngBandPipeline::~PngBandPipeline() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread &worker : workers_) worker.join();
}

std::unique_ptr<PngBand> PngBandPipeline::emptyBand() {
    if (spare_.empty()) return std::make_unique<PngBand>();
    std::unique_ptr<PngBand> band = std::move(spare_.back());
    spare_.pop_back();
    // Only failure is reset: the caller must set the row counts, firstRow and last anew.
    band->failure = nullptr;
    return band;
}

void PngBandPipeline::work(PngBandPacker &packer) {
    for (;;) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            slot = std::move(waiting_.front());
            waiting_.pop_front();
        }
        try {
            // Packed outside the lock, so that workers run side by side.
            packer.pack(*slot->band);
        } catch (...) {
            slot->band->failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            // Set under the lock after the chunk or failure is stored, so emitHead finds a
            // finished band once it sees the flag.
            slot->packed = true;
        }
        packed_.notify_all();
    }
}

void PngBandPipeline::submit(std::unique_ptr<PngBand> band, const Emit &emit) {
    if (inline_) {
        inline_->pack(*band);
        emit(*band);
        spare_.push_back(std::move(band));
        return;
    }
    auto slot = std::make_shared<Slot>();
    slot->band = std::move(band);
    inFlight_.push_back(slot);
    {
        const std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(slot));
    }
    queued_.notify_one();
    // With two workers the limit is 4: the fourth band waits for the head, then further heads go
    // out only while already packed.
    while (!inFlight_.empty()) {
        const bool full = inFlight_.size() >= maxInFlight_;
        if (!full) {
            const std::lock_guard lock(mutex_);
            if (!inFlight_.front()->packed) break;
        }
        emitHead(emit);
    }
}

void PngBandPipeline::drain(const Emit &emit) {
    while (!inFlight_.empty()) emitHead(emit);
}

void PngBandPipeline::emitHead(const Emit &emit) {
    const std::shared_ptr<Slot> head = inFlight_.front();
    {
        std::unique_lock lock(mutex_);
        packed_.wait(lock, [&] { return head->packed; });
    }
    // Popped before the rethrow, so a later drain starts at the next band.
    inFlight_.pop_front();
    if (head->band->failure) std::rethrow_exception(head->band->failure);
    emit(*head->band);
    spare_.push_back(std::move(head->band));
}

}  // namespace psdtool
