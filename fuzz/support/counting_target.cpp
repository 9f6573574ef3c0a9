/*
 * Acts as a strict receiver for one decode: prepare vets the image description, copies it and
 * sizes the buffer, row and rowDone police the order in which rows are fetched and finished, and
 * checkDecoded settles the account afterwards. A promise broken by the decoder goes to fail and
 * aborts, while an image that is merely too large throws ToolError, which decodeEveryWay accepts
 * as an ordinary refusal. An object serves a single decode, because nothing resets its state.
 */
#include "support/counting_target.h"

#include "report/tool_error.h"
#include "support/fuzz_harness.h"

namespace psdfuzz {

using psdtool::Image;
using psdtool::ImageNature;

void CountingTarget::prepare(const Image &image) {
    if (prepared_) fail("prepare called twice");
    if (image.width <= 0 || image.height <= 0) fail("prepare for a %d x %d image", image.width, image.height);
    const bool alpha = image.channels == 2 || image.channels == 4;
    if (image.channels < 1 || image.channels > 4 || (alpha && !keepsAlpha_))
        fail("%d channels for a target that %s alpha", image.channels, keepsAlpha_ ? "keeps" : "drops");
    if ((image.channels == 3 || image.channels == 4) != (image.nature == ImageNature::Colour))
        fail("%d channels for nature %d", image.channels, static_cast<int>(image.nature));
    if (image.nature == ImageNature::Palette && (image.palette.empty() || image.palette.size() > 256))
        fail("a palette of %zu colours", image.palette.size());
    if (image.nature != ImageNature::Palette && !image.palette.empty()) fail("a palette for an image without one");
    // Both sizes are positive by now, so the casts keep their values, and the product cannot wrap:
    // at most (2^31 - 1) squared times 4, just under 2^64.
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(image.width)} * static_cast<uint32_t>(image.channels) *
                           static_cast<uint32_t>(image.height);
    if (bytes > kMaxBytes) throw psdtool::ToolError("image larger than the fuzz target takes");
    image_ = image;
    prepared_ = true;
    // The filler helps expose rows handed out but left unwritten: 0xA5 is 165, which checkDecoded
    // rejects as an index when the palette has 165 colours or fewer.
    pixels_.assign(static_cast<size_t>(bytes), 0xA5);
    handedOut_.assign(static_cast<size_t>(image.height), false);
}

// The pointer stays valid for the target's lifetime, since only prepare sizes pixels_ and a second
// prepare aborts.
uint8_t *CountingTarget::row(int32_t y) {
    if (!prepared_) fail("row %d before prepare", y);
    if (y < 0 || y >= image_.height) fail("row %d of %d", y, image_.height);
    if (image_.rowsInOrder) {
        // In order: a row is asked for before it is done, none ahead of it.
        if (y != nextDone_ && nextDone_ != image_.height)
            fail("row %d asked for while row %d is next", y, nextDone_);
    }
    lastAsked_ = y;
    handedOut_[static_cast<size_t>(y)] = true;
    return pixels_.data() + static_cast<size_t>(y) * image_.rowBytes();
}

void CountingTarget::rowDone(int32_t y) {
    if (!image_.rowsInOrder) fail("rowDone(%d) for an image whose rows come in any order", y);
    // For two rows, row(0), rowDone(0), row(1), rowDone(1) passes and leaves nextDone_ at 2;
    // finishing a row twice fails because nextDone_ has moved on.
    if (y != nextDone_ || y != lastAsked_) fail("row %d done, row %d expected", y, nextDone_);
    ++nextDone_;
}

uint32_t CountingTarget::checkDecoded(const Image &image) const {
    if (!prepared_) fail("a decode succeeded without preparing the target");
    if (image.width != image_.width || image.height != image_.height || image.channels != image_.channels ||
        image.nature != image_.nature || image.palette != image_.palette || image.rowsInOrder != image_.rowsInOrder)
        fail("the decoded image is not the one prepared for");
    if (image_.rowsInOrder && nextDone_ != image_.height) fail("%d of %d rows done", nextDone_, image_.height);
    // The flags record only that row(y) was called, not that bytes were stored.
    for (size_t y = 0; y < handedOut_.size(); ++y)
        if (!handedOut_[y]) fail("row %zu never written", y);
    uint32_t sum = 0;
    for (uint8_t b : pixels_) sum = sum * 31 + b;
    if (image.nature == ImageNature::Palette)
        for (uint8_t index : pixels_)
            if (index >= image.palette.size()) fail("index %u outside a palette of %zu", index, image.palette.size());
    return sum;
}

}  // namespace psdfuzz
