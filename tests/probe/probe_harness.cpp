/*
 * Builds the records and host files that the probe tests share, runs fltInfo on them and compares
 * the outcome. Records start out filled with the pattern, so a field the probe skipped can be told
 * from one it set to zero. Both probe functions go through runProbe, which opens a temporary file,
 * makes the request and notes the file position before the handle closes. Expected descriptions
 * are laid over the same pattern, and the comparison covers untouched fields too.
 */
#include "probe_harness.h"

#include <cstring>

#include <gtest/gtest.h>

#include "host/host_kernel.h"

namespace psdtest {

ImageFileInfo patternInfo() {
    ImageFileInfo info;
    std::memset(&info, PROBE_PATTERN, sizeof info);
    return info;
}

LayerInfo patternLayerInfo() {
    LayerInfo layer;
    std::memset(static_cast<void *>(&layer), PROBE_PATTERN, sizeof layer);
    return layer;
}

OpenFile::OpenFile(const Bytes &contents)
    : file_(contents), handle_(hostFileOpen(file_.path().c_str(), HOST_OPEN_READ, HOST_PERMIT_READ)) {
    // ASSERT_GE cannot be used in a constructor, as it returns from the function; after a failed
    // open the test goes on with a negative handle.
    EXPECT_GE(handle_, 0) << file_.path();
}

OpenFile::~OpenFile() {
    // Runs before file_ is destroyed, so the handle is closed while the temporary file object
    // still exists.
    if (handle_ >= 0) hostFileClose(handle_);
}

static void runProbe(const Bytes &file, LoadRequest *load, ProbeResult &result) {
    OpenFile open(file);
    InfoRequest request{open.handle(), &result.info, load};
    result.status = fltInfo(&request);
    result.positionAfter = hostFileSeek(open.handle(), 0, HOST_SEEK_CUR);
}

ProbeResult probeBytes(const Bytes &file) {
    ProbeResult result;
    result.info = patternInfo();
    result.layer = patternLayerInfo();
    runProbe(file, nullptr, result);
    return result;
}

ProbeResult probeLayer(const Bytes &file, int32_t index, bool withLayerRecord) {
    ProbeResult result;
    result.info = patternInfo();
    result.layer = patternLayerInfo();
    LoadRequest load{};
    load.LayerIndex = index;
    load.Layer = withLayerRecord ? &result.layer : nullptr;
    runProbe(file, &load, result);
    return result;
}

ImageFileInfo describedInfo(int32_t width, int32_t height, int32_t bitsPerPixel) {
    ImageFileInfo info = patternInfo();
    info.Format = FLT_FORMAT_PSD;
    info.Width = width;
    info.Height = height;
    info.BitsPerPixel = bitsPerPixel;
    // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which take 3 words
    // or 12 bytes. Unsigned arithmetic lets huge sizes wrap.
    uint32_t rowBytes = ((static_cast<uint32_t>(width) * static_cast<uint32_t>(bitsPerPixel) + 31u) / 32u) * 4u;
    info.SizeInMemory = rowBytes * static_cast<uint32_t>(height);
    info.Orientation = 0;
    // Depends on the total bits per pixel, so 48 gives 0 although its samples are 16-bit.
    info.SampleBytes = bitsPerPixel == 16 ? 2 : 0;
    return info;
}

void expectInfoEqual(const ImageFileInfo &actual, const ImageFileInfo &expected, const std::string &context) {
    SCOPED_TRACE(context);
    EXPECT_EQ(actual.Format, expected.Format);
    EXPECT_EQ(actual.Width, expected.Width);
    EXPECT_EQ(actual.Height, expected.Height);
    EXPECT_EQ(actual.BitsPerPixel, expected.BitsPerPixel);
    EXPECT_EQ(actual.SizeInMemory, expected.SizeInMemory);
    // The array may hold nothing but pattern bytes and no terminator, so both the comparison and
    // the message go by its size.
    EXPECT_EQ(0, std::memcmp(actual.Compression, expected.Compression, sizeof actual.Compression))
        << "Compression '" << std::string(actual.Compression, sizeof actual.Compression) << "'";
    EXPECT_EQ(actual.Orientation, expected.Orientation);
    EXPECT_EQ(actual.SampleBytes, expected.SampleBytes);
    EXPECT_EQ(actual.PageCount, expected.PageCount);
    EXPECT_EQ(actual.XResolution, expected.XResolution);
    EXPECT_EQ(actual.YResolution, expected.YResolution);
    EXPECT_EQ(actual.LayerCount, expected.LayerCount);
}

Bytes patched32(Bytes file, size_t at, uint32_t value) {
    ByteWriter w{std::move(file)};
    w.patchBe32(at, value);
    return std::move(w.bytes);
}

}  // namespace psdtest
