/*
 * Runs loads the way a host would and checks the rows they deliver. A probe passes an open host
 * handle to fltInfo, with a fault armed only around that call. attachSink ties a request to a
 * RowSink, and sinkRow then judges each delivered row against the state kept there. The sink's
 * nextRow carries the expected order from one callback to the next, and nothing here resets it, so
 * a second load needs a fresh sink.
 */
#include "row_sink.h"

#include "fuzz_harness.h"
#include "host/host_kernel.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PSDFUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PSDFUZZ_ASAN 1
#endif
#if defined(PSDFUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace psdfuzz {

uint64_t paddedRowBytes(int64_t width, int32_t bitsPerPixel) {
    if (width <= 0 || bitsPerPixel <= 0) return 0;
    // Rounds up to whole 32-bit units: 10 pixels at 24 bits give 240 + 31 = 271, shifted to 33,
    // masked to 32 bytes.
    return ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel) + 31) >> 3) & ~uint64_t{3};
}

HostFile::HostFile(const std::string &path) : handle_(hostFileOpen(path.c_str(), HOST_OPEN_READ, HOST_PERMIT_READ)) {
    if (handle_ < 0) fail("host cannot open the scratch file %s", path.c_str());
}

HostFile::~HostFile() { hostFileClose(handle_); }

int32_t HostFile::probe(ImageFileInfo &info, LoadRequest *load, const FaultPlan &fault) const {
    InfoRequest request{handle_, &info, load};
    fault.arm();
    int32_t status = fltInfo(&request);
    fault.disarm();
    return status;
}

// Clears the record and sets its size before the call, so nothing from an earlier probe survives
// in it.
int32_t HostFile::probeLayer(int32_t index, ImageFileInfo &info, LayerInfo &described) const {
    described = LayerInfo{};
    described.size = FLT_LAYER_INFO_SIZE;
    LoadRequest request{};
    request.LayerIndex = index;
    request.Layer = &described;
    return probe(info, &request);
}

int32_t probeFile(const std::string &path, ImageFileInfo &info, LoadRequest *load, const FaultPlan &fault) {
    // The temporary HostFile lives until the full expression ends, so the handle closes after the
    // probe has returned.
    return HostFile(path).probe(info, load, fault);
}

int32_t probeLayer(const std::string &path, int32_t index, ImageFileInfo &info, LayerInfo &described) {
    return HostFile(path).probeLayer(index, info, described);
}

int32_t FLT_CALL sinkRow(FltHostValue, HostBitmap *bitmap, const uint8_t *row, int32_t flags, int32_t rowIndex,
                         int32_t rowCount, FltHostValue userData) {
    auto &sink = *reinterpret_cast<RowSink *>(userData);
    if (rowIndex != sink.nextRow) fail("row %d delivered where row %d was due", rowIndex, sink.nextRow);
    if (rowCount != 1) fail("row count %d", rowCount);
    // With three rows expected, row 0 carries FIRST, row 2 carries LAST and row 1 neither; a
    // single row carries both.
    int32_t expected = LOAD_ROW_ALWAYS | (rowIndex == 0 ? LOAD_ROW_FIRST : 0);
    if (sink.expectedRows >= 0) {
        if (rowIndex >= sink.expectedRows) fail("row %d delivered of %d", rowIndex, sink.expectedRows);
        if (rowIndex == sink.expectedRows - 1) expected |= LOAD_ROW_LAST;
    } else {
        expected |= flags & LOAD_ROW_LAST;  // the number of rows is not known here
    }
    if (flags != expected) fail("row %d of %d has flags %d, not %d", rowIndex, sink.expectedRows, flags, expected);
    // Refusal comes after the order and flag checks but before nextRow advances, so a refused row
    // is neither read, kept nor counted. A limit of 0 refuses the first row.
    if (sink.rowLimit >= 0 && rowIndex >= sink.rowLimit) return rowRefused;
    ++sink.nextRow;
    // Every byte the host may read: the row in the layout of its bitmap. The
    // sanitizer checks the range in one call; a layer of millions of rows
    // delivered at a wide host row would take minutes byte by byte.
    size_t length = bitmap->bytesPerLine > 0 ? static_cast<size_t>(bitmap->bytesPerLine) : 0;
#if defined(PSDFUZZ_ASAN)
    if (length > 0) {
        if (const void *bad = __asan_region_is_poisoned(const_cast<uint8_t *>(row), length))
            fail("row %d: byte %td of its %zu lies outside the row buffer", rowIndex,
                 static_cast<const uint8_t *>(bad) - row, length);
    }
#else
    uint32_t sum = sink.checksum;
    // Folding each byte into a stored sum makes the loop really read the row; the unsigned
    // arithmetic may wrap.
    for (size_t i = 0; i < length; ++i) sum = sum * 31 + row[i];
    sink.checksum = sum;
#endif
    if (sink.keepRows) sink.rows.emplace_back(row, row + length);
    if (sink.onRow) sink.onRow(rowIndex, row, length);
    return FLT_SUCCESS;
}

// Only the sink's address is stored, so the sink must outlive the load.
void attachSink(LoadRequest &request, RowSink &sink) {
    request.RowCallback = sinkRow;
    request.UserData = reinterpret_cast<FltHostValue>(&sink);
}

}  // namespace psdfuzz
