// A host's side of fltLoad for the tests: a bitmap description, a row callback
// that keeps every row with its flags, and a reference model of the rows a
// file must deliver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_kernel.h"
#include "psdfilter.h"
#include "support/psd_writer.h"

namespace loadtest {

using psdtest::Bytes;

// Bytes of a host row: width * bitsPerPixel bits rounded up to 4 bytes.
int32_t paddedRowBytes(int32_t width, int32_t bitsPerPixel);

// A description-only bitmap, as a host prepares it before fltLoad.
HostBitmap describedBitmap(int32_t width, int32_t height, int32_t bitsPerPixel);
HostBitmap describedBitmap(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t bytesPerLine);

struct DeliveredRow {
    Bytes bytes;  // bytesPerLine bytes of the row
    int32_t flags = 0;
    int32_t index = 0;
};

// What the row callback saw.
struct RowLog {
    std::vector<DeliveredRow> rows;
    int32_t refuseAt = -1;          // row index whose delivery is refused
    int32_t refusal = -2;           // the value returned then
    bool wrongArguments = false;    // host context, bitmap or row count not as passed
    HostBitmap *expectedBitmap = nullptr;
};

inline constexpr FltHostValue kHostContext = 0x5eed;

int32_t FLT_CALL logRow(FltHostValue hostContext, HostBitmap *bitmap, const uint8_t *row, int32_t flags,
                        int32_t rowIndex, int32_t rowCount, FltHostValue userData);

// A composite load request for path into bitmap, delivering to log.
LoadRequest loadRequest(const std::string &path, HostBitmap &bitmap, RowLog &log);

struct LoadOutcome {
    int32_t status = 0;
    RowLog log;
};

// Writes spec to a file and loads it into bitmap.
LoadOutcome loadFile(const Bytes &file, HostBitmap &bitmap);

// Pixel pattern with runs and literals: planes[c] holds height rows of
// channelRowBytes(spec) bytes.
std::vector<Bytes> patternPlanes(const psdtest::PsdSpec &spec, int stored);

// The rows a file built from spec must deliver into a bitmap of the size the
// probe reports at bitsPerPixel, padding included.
std::vector<Bytes> expectedRows(const psdtest::PsdSpec &spec, int32_t bitsPerPixel);

// The bytes of a file under tests/fixtures (relative to PSD_SOURCE_DIR, the
// source tree the tests run from); empty when it cannot be read.
Bytes fixtureBytes(const std::string &relative);

// Rows as they were delivered.
std::vector<Bytes> rowBytes(const RowLog &log);

}  // namespace loadtest
