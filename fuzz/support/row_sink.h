// A host's side of a load for the fuzzers: probe through a host file, and a row
// callback that reads every byte of each row and checks the row order and flags.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fuzz_harness.h"
#include "psdfilter.h"

namespace psdfuzz {

// Bytes of one row of a host bitmap: rows padded to 4 bytes, in 64 bits.
uint64_t paddedRowBytes(int64_t width, int32_t bitsPerPixel);

// A file opened through the host for any number of probes, as a host that
// keeps a file open between calls (each probe starts from wherever the last
// left the handle). Opening once saves a run a system call or two a probe.
class HostFile {
public:
    explicit HostFile(const std::string &path);
    ~HostFile();
    HostFile(const HostFile &) = delete;
    HostFile &operator=(const HostFile &) = delete;
    // fltInfo on the file, with the fault, if any, armed for the probe alone.
    int32_t probe(ImageFileInfo &info, LoadRequest *load, const FaultPlan &fault = {}) const;
    // The description of layer index: info and described receive it.
    int32_t probeLayer(int32_t index, ImageFileInfo &info, LayerInfo &described) const;
private:
    int32_t handle_;
};

// Opens path through the host, probes it (with the fault, if any, armed for the
// probe alone) and closes it again.
int32_t probeFile(const std::string &path, ImageFileInfo &info, LoadRequest *load, const FaultPlan &fault = {});

// Probes path for layer index: info and described receive its description.
int32_t probeLayer(const std::string &path, int32_t index, ImageFileInfo &info, LayerInfo &described);

// What sinkRow returns for a row past RowSink::rowLimit: a host that stops
// taking rows, as any host may (no filter or host status has this value).
constexpr int32_t rowRefused = -7001;

struct RowSink {
    int32_t expectedRows = -1;  // rows the load announces (bitmap or layer height), -1 unknown
    int32_t rowLimit = -1;      // rows taken before the next is refused (rowRefused), -1 all
    bool keepRows = false;
    // Sees each row taken as it arrives (when set): a check that keeps no copy.
    std::function<void(int32_t row, const uint8_t *bytes, size_t length)> onRow;
    int32_t nextRow = 0;
    uint32_t checksum = 0;  // of every byte read, where no sanitizer checks the rows
    std::vector<std::vector<uint8_t>> rows;
};

// The LoadRowCallback: userData is a RowSink.
int32_t FLT_CALL sinkRow(FltHostValue hostContext, HostBitmap *bitmap, const uint8_t *row, int32_t flags,
                         int32_t rowIndex, int32_t rowCount, FltHostValue userData);

// Points request's callback at sink.
void attachSink(LoadRequest &request, RowSink &sink);

}  // namespace psdfuzz
