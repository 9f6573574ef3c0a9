/*
 * Fills two regions in step: packed rows at a growing data position, and their 2-byte lengths in
 * the table ahead of them. The table's size is known at the start but a row's length only after
 * packing, hence two seeks per row. The row buffer is altered in place before packing, so the host
 * has to supply the row afresh for each plane.
 */
#include "save/composite_writer.h"

#include <cstdint>

#include "filter/host_io.h"
#include "psd/big_endian.h"
#include "save/packbits_packer.h"
#include "save/row_rewrite.h"

namespace {

constexpr int64_t LARGEST_POSITION = INT32_MAX;

// A seek that does not land where asked would put the next write in the wrong place.
int32_t seekExactly(int32_t file, int64_t position) {
    const auto target = static_cast<int32_t>(position);
    return hostFileSeek(file, target, HOST_SEEK_SET) == target ? FLT_SUCCESS : FLT_SEEK_FAILED;
}

}  // namespace

int32_t writeCompositeImage(int32_t file, const SaveRequest &request, const ConversionHandout &handout,
                            const SavePlan &plan, uint8_t *packed) {
    const int32_t here = tellPosition(file);
    if (here < 0) return FLT_SEEK_FAILED;
    const auto planes = static_cast<uint32_t>(plan.planes);
    int64_t tablePosition = here;
    // Two bytes per row and plane: 3 planes of 100 rows reserve 600 bytes. The sum is 64-bit so
    // that it can be compared with the limit before any narrowing.
    int64_t dataPosition = here + 2 * static_cast<int64_t>(planes) * plan.height;
    if (dataPosition > LARGEST_POSITION) return FLT_WRITE_FAILED;

    for (uint32_t plane = 0; plane < planes; ++plane) {
        for (int32_t k = 0; k < plan.height; ++k) {
            // k counts rows in file order; with bottomRowFirst and a height of 10, the first
            // request is for row 9.
            const int32_t row = plan.bottomRowFirst ? plan.height - 1 - k : k;
            const int32_t got =
                request.GetConvertedRow(request.Bitmap, handout.converted, handout.rowBuffer, row, 1, request.Flags,
                                        request.CallbackData1, request.CallbackData2, handout.palette);
            if (got != 1) return got;
            if (plan.invertRows) {
                invertRow(handout.rowBuffer, plan.bytesPerLine);
            } else if (planes > 1) {
                gatherPlane(handout.rowBuffer, plane, planes, static_cast<uint32_t>(plan.width));
            }
            const uint32_t length = packBitsRow(handout.rowBuffer, plan.planeRowBytes, packed);
            // Checked before the write, so the narrowing in seekExactly cannot cut the position.
            // The table lies below the data and needs no check of its own.
            if (dataPosition + length > LARGEST_POSITION) return FLT_WRITE_FAILED;

            int32_t status = seekExactly(file, dataPosition);
            if (status == FLT_SUCCESS) status = writeExact(file, packed, length);
            if (status != FLT_SUCCESS) return status;
            dataPosition += length;

            uint8_t count[2];
            psdPut16(count, length);
            status = seekExactly(file, tablePosition);
            if (status == FLT_SUCCESS) status = writeExact(file, count, sizeof count);
            if (status != FLT_SUCCESS) return status;
            tablePosition += 2;
        }
    }
    return FLT_SUCCESS;
}
