// Turns rows as fltLoad delivers them (the layout of the host bitmap) into the
// sample rows of an encoder, and decides the output kind from the bitmap record
// once fltLoad has described it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_bitmap.h"
#include "formats/image.h"

namespace psdtool {

class LoadRowAdapter {
public:
    // `format` carries the size and resolution; its kind is settled at the first
    // row. `source` names the loaded file in messages. `transparency`, when it
    // holds an 8-bit plane of the rows' size by then (a loaded layer's
    // transparency channel), becomes the output's alpha.
    LoadRowAdapter(RowSink &sink, RowFormat format, std::string source, const HostBitmap *transparency = nullptr);

    // Takes one delivered row; false (with error(), a whole message) when it cannot be used.
    bool takeRow(const HostBitmap &bitmap, const uint8_t *row, int32_t rowIndex);
    int32_t rowsTaken() const { return rowsTaken_; }
    const std::string &error() const { return error_; }
    const RowFormat &format() const { return format_; }

private:
    void settle(const HostBitmap &bitmap);
    bool transparencyFits() const;
    // Bytes of a delivered row that the sample rows are made from.
    uint64_t deliveredBytes() const;
    const uint8_t *withAlpha(const uint8_t *row, int32_t rowIndex);
    RowSink &sink_;
    RowFormat format_;
    std::string source_;
    const HostBitmap *transparency_;
    RowKind deliveredKind_ = RowKind::Rgb;  // before alpha is added
    bool addAlpha_ = false;
    std::vector<uint8_t> alphaRow_;
    bool settled_ = false;
    bool invertBits_ = false;
    size_t indexStride_ = 0;  // palette rows: bytes from one pixel's index to the next
    bool wideIndices_ = false;  // palette rows: each index is a 16-bit sample
    int32_t rowsTaken_ = 0;
    std::vector<uint8_t> line_;
    std::string error_;
};

}  // namespace psdtool
