/*
 * Runs fltDescribeLayers and keeps everything it reports. describeHandle passes the address of a
 * local Collector as the user value, and collect appends a copy of each layer to the result
 * through it. describeBytes opens the bytes as a file for the length of that same call.
 */
#include "describe_harness.h"

#include <gtest/gtest.h>

#include "probe_harness.h"

namespace psdtest {
namespace {

struct Collector {
    DescribeResult *result;
    int32_t stopAt;
    int32_t stopWith;
};

int32_t FLT_CALL collect(const LayerDescription *layer, FltHostValue user) {
    auto *collector = reinterpret_cast<Collector *>(user);
    DescribedLayer copy;
    copy.record = *layer;
    copy.name.assign(layer->name, layer->nameLength);
    EXPECT_EQ(layer->name[layer->nameLength], '\0') << "name " << copy.name << " not terminated";
    for (uint32_t i = 0; i < layer->channelCount; ++i)
        copy.channels.push_back({static_cast<uint16_t>(layer->channels[i].id), layer->channels[i].length});
    copy.record.name = nullptr;
    copy.record.channels = nullptr;
    collector->result->layers.push_back(copy);
    // The layer is stored before the answer is chosen, so stopping at index 1 leaves two layers in
    // the result.
    return layer->index == collector->stopAt ? collector->stopWith : FLT_SUCCESS;
}

}  // namespace

DescribeResult describeHandle(int32_t handle, int32_t stopAt, int32_t stopWith) {
    DescribeResult result;
    Collector collector{&result, stopAt, stopWith};
    result.status = fltDescribeLayers(handle, collect, reinterpret_cast<FltHostValue>(&collector));
    return result;
}

DescribeResult describeBytes(const Bytes &file, int32_t stopAt, int32_t stopWith) {
    OpenFile open(file);
    return describeHandle(open.handle(), stopAt, stopWith);
}

}  // namespace psdtest
