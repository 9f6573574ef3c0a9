/*
 * Takes two 8-byte groups, horizontal then vertical, and passes over whatever data follows those
 * 16 bytes. Both axes go through readAxis, so a failure on the second leaves the first already
 * stored.
 */
#include "psd/resolution.h"

#include "filter/host_io.h"
#include "psd/big_endian.h"
#include "psd/field_reader.h"
#include "psd/psd_layout.h"

// One direction: fixed-point resolution, its unit, the display unit.
// Only the integer part of the fixed-point value counts.
static int32_t readAxis(int32_t file, int32_t *dotsPerInch) {
    uint8_t fixed[4];
    int32_t status = readExact(file, fixed, sizeof fixed);
    if (status != FLT_SUCCESS) return status;
    uint32_t value = psdGet16(fixed);
    uint16_t unit = 0;
    status = psdReadU16(file, &unit);
    if (status != FLT_SUCCESS) return status;
    if (unit == PSD_UNIT_PER_CM) {
        // The product is truncated, not rounded: 100 per centimetre becomes 253, because the
        // single-precision factor lies just below 2.54.
        value = static_cast<uint32_t>(static_cast<double>(value) * PSD_CM_PER_INCH);
        // Marking the value as per inch lets the test below store it.
        unit = PSD_UNIT_PER_INCH;
    }
    if (unit == PSD_UNIT_PER_INCH) *dotsPerInch = static_cast<int32_t>(value);
    uint16_t displayUnit = 0;
    return psdReadU16(file, &displayUnit);
}

int32_t psdReadResolution(int32_t file, ImageFileInfo *info, uint32_t dataLength) {
    int32_t status = readAxis(file, &info->XResolution);
    if (status != FLT_SUCCESS) return status;
    status = readAxis(file, &info->YResolution);
    if (status != FLT_SUCCESS) return status;
    if (dataLength > PSD_RESOLUTION_DATA_SIZE) skipForward(file, dataLength - PSD_RESOLUTION_DATA_SIZE);
    return FLT_SUCCESS;
}
