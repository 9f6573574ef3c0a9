#include "document/load_request.h"

#include <algorithm>
#include <exception>

#include "formats/host_limits.h"
#include "host/host_raii.hpp"
#include "report/tool_error.h"

namespace psdtool {

namespace {

// Describes the rows to deliver in the host's layout, without storage. A depth
// the host has no layout for still goes to fltLoad, which refuses it itself; a
// row the host's 32-bit field cannot describe stops here, never loaded short.
void describeRows(HostBitmap &bitmap, const ImageFileInfo &info, const std::string &source) {
    if (hostBitmapInit(&bitmap, info.Width, info.Height, info.BitsPerPixel) == HOST_OK) return;
    const int64_t line = paddedRowBytes(std::max(info.Width, 0), std::max(info.BitsPerPixel, 0));
    if (line > INT32_MAX)
        throw fileError(source, "image too wide: a row of " + std::to_string(info.Width) + " pixels at " +
                                    std::to_string(info.BitsPerPixel) + " bits takes " + std::to_string(line) +
                                    " bytes, above the host's limit of " + std::to_string(INT32_MAX) + " bytes a row");
    bitmap.width = info.Width;
    bitmap.height = info.Height;
    bitmap.bitsPerPixel = info.BitsPerPixel;
    bitmap.bytesPerLine = static_cast<int32_t>(line);
}

struct RowContext {
    const RowTaker &take;
    const std::string &source;
    int32_t height;
    int32_t taken = 0;
    std::string error;  // why the load was stopped
};

// Nothing may unwind into the filter: a refused row becomes its message and a
// status that stops the load.
int32_t FLT_CALL takeRow(FltHostValue, HostBitmap *bitmap, const uint8_t *row, int32_t, int32_t rowIndex, int32_t,
                         FltHostValue userData) {
    auto *context = reinterpret_cast<RowContext *>(userData);
    try {
        if (rowIndex != context->taken || rowIndex >= context->height)
            throw fileError(context->source, "rows delivered out of order");
        context->take(*bitmap, row, rowIndex);
        ++context->taken;
        return FLT_SUCCESS;
    } catch (const std::exception &error) {
        context->error = error.what();
        return FLT_WRITE_FAILED;
    }
}

}  // namespace

RowFormat loadRowFormat(const ImageFileInfo &info) {
    RowFormat format;
    format.width = info.Width;
    format.height = info.Height;
    format.xDpi = info.XResolution;
    format.yDpi = info.YResolution;
    return format;
}

LoadOutcome loadRows(const std::string &file, const ImageFileInfo &info, const std::string &source,
                     const RowTaker &take, LayerInfo *layer, int32_t layerIndex, const LayerLocation *location) {
    host::OwnedBitmap bitmap;
    describeRows(*bitmap.get(), info, source);
    RowContext context{take, source, info.Height, 0, {}};
    LoadRequest load{};
    load.FileName = file.c_str();
    load.Bitmap = bitmap.get();
    load.RowCallback = takeRow;
    load.UserData = reinterpret_cast<FltHostValue>(&context);
    if (layer != nullptr) {
        load.LayerIndex = layerIndex;
        load.Layer = layer;
    }
    const int32_t status = layer != nullptr && location != nullptr ? fltLoadLayerAt(&load, location) : fltLoad(&load);
    if (!context.error.empty()) throw ToolError(context.error);
    return {status, context.taken};
}

void checkAllRowsTaken(const std::string &source, int32_t taken, int32_t expected) {
    if (taken != expected || taken == 0)
        throw fileError(source, "the load ended after " + std::to_string(taken) + " of " + std::to_string(expected) +
                                    " rows");
}

}  // namespace psdtool
