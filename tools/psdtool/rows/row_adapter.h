// Turns rows as fltLoad delivers them (the layout of the host bitmap) into the
// sample rows of an encoder, and decides the output kind from the bitmap record
// once fltLoad has described it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/image.h"
#include "host/host_bitmap.h"

namespace psdtool {

class LoadRowAdapter {
public:
    // `format` carries the size and resolution; its kind is settled at the first
    // row. `source` names the loaded file in messages.
    LoadRowAdapter(RowSink &sink, RowFormat format, std::string source);

    // Takes the next delivered row (rows come in order); throws ToolError when it cannot be used.
    void takeRow(const HostBitmap &bitmap, const uint8_t *row);
    const RowFormat &format() const { return format_; }

private:
    void settle(const HostBitmap &bitmap);
    // Bytes of a delivered row that the sample rows are made from.
    uint64_t deliveredBytes() const;
    RowSink &sink_;
    RowFormat format_;
    std::string source_;
    bool settled_ = false;
    bool invertBits_ = false;
    size_t indexStride_ = 0;  // palette rows: bytes from one pixel's index to the next
    bool wideIndices_ = false;  // palette rows: each index is a 16-bit sample
    std::vector<uint8_t> line_;
};

}  // namespace psdtool
