// fltDescribeLayers run over files from the tests' own writer, each layer's
// description copied out of the callback.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "psdfilter.h"
#include "support/psd_writer.h"

namespace psdtest {

struct DescribedLayer {
    LayerDescription record{};  // pointers cleared: valid only during the callback
    std::string name;
    std::vector<std::array<uint32_t, 2>> channels;  // id (as unsigned 16-bit), length
};

struct DescribeResult {
    int32_t status = 0;
    std::vector<DescribedLayer> layers;
};

// Describes every layer of an open file; the callback answers `stopWith` at
// layer `stopAt` (never when negative).
DescribeResult describeHandle(int32_t handle, int32_t stopAt = -1, int32_t stopWith = FLT_SUCCESS);
DescribeResult describeBytes(const Bytes &file, int32_t stopAt = -1, int32_t stopWith = FLT_SUCCESS);

}  // namespace psdtest
