// A PixelTarget for the image-reader fuzz targets: it holds the image in plain
// memory (so the sanitizer sees every write past a row), checks what a decoder
// promises (rows in range, in order when it says so, the image it prepared for)
// and refuses images above a fixed size, so that one input's work stays small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/image.h"

namespace psdfuzz {

class CountingTarget : public psdtool::PixelTarget {
public:
    // Pixel bytes an image may hold here; a larger one is refused from prepare().
    static constexpr uint64_t kMaxBytes = uint64_t{1} << 20;

    explicit CountingTarget(bool keepsAlpha) : keepsAlpha_(keepsAlpha) {}

    void prepare(const psdtool::Image &image) override;
    uint8_t *row(int32_t y) override;
    bool keepsAlpha() const override { return keepsAlpha_; }
    void rowDone(int32_t y) override;

    // After a successful decode: `image` is the one prepared, every row was
    // handed out (each completed, in order, when it said so). Returns a sum of
    // every byte so that the whole image is read.
    uint32_t checkDecoded(const psdtool::Image &image) const;

private:
    bool keepsAlpha_;
    bool prepared_ = false;
    psdtool::Image image_;
    std::vector<uint8_t> pixels_;
    std::vector<bool> handedOut_;
    int32_t nextDone_ = 0;
    int32_t lastAsked_ = -1;
};

}  // namespace psdfuzz
