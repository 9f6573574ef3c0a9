/*
 * Walks resource blocks forward, using each block's sizes to reach the next one. The file position
 * and the count of remaining section bytes move together: reading a head charges the whole block
 * to the count at once, although the file still stands at the block's data. Whoever reads a head
 * must therefore consume or skip paddedSize bytes before reading the next.
 */
#include "psd/image_resources.h"

#include <cstring>

#include "filter/host_io.h"
#include "psd/big_endian.h"
#include "psd/field_reader.h"
#include "psd/psd_layout.h"
#include "psd/resolution.h"

int32_t psdReadResourceHead(int32_t file, int64_t *remaining, PsdResourceHead *head) {
    // Checked before any byte is read, so a tail too short for a block fails with the file
    // unmoved.
    if (*remaining < PSD_RESOURCE_MIN_BLOCK_SIZE) return FLT_READ_FAILED;
    uint8_t bytes[PSD_RESOURCE_SIGNATURE_AND_ID_SIZE];
    int32_t status = readExact(file, bytes, sizeof bytes);
    if (status != FLT_SUCCESS) return status;
    *remaining -= PSD_RESOURCE_SIGNATURE_AND_ID_SIZE;

    uint8_t nameLength = 0;
    status = readExact(file, &nameLength, 1);
    if (status != FLT_SUCCESS) return status;
    // Length byte and name together take an even number of bytes.
    uint32_t nameBytes = nameLength + (nameLength % 2 == 0 ? 1u : 0u);
    *remaining -= 1 + nameBytes + 4;  // the length byte, the name, the data size field
    // A name of length 4 takes 5 bytes here, pad included, so 1 + 5 + 4 = 10 were charged; an
    // empty name still has one pad byte.
    if (*remaining < 0) return FLT_READ_FAILED;
    skipForward(file, nameBytes);

    uint32_t dataSize = 0;
    status = psdReadU32(file, &dataSize);
    if (status != FLT_SUCCESS) return status;
    // Added in 64 bits because a size of 0xFFFFFFFF plus its pad byte would wrap to 0 in 32.
    uint64_t paddedSize = static_cast<uint64_t>(dataSize) + (dataSize & 1u);
    *remaining -= static_cast<int64_t>(paddedSize);
    // Exactly zero is valid: the block then ends where the section does.
    if (*remaining < 0) return FLT_READ_FAILED;

    head->signed8BIM = std::memcmp(bytes, PSD_RESOURCE_SIGNATURE, sizeof PSD_RESOURCE_SIGNATURE) == 0;
    head->id = psdGet16(bytes + 4);
    // It fits 32 bits here: it is no more than the section length.
    head->paddedSize = static_cast<uint32_t>(paddedSize);
    return FLT_SUCCESS;
}

int32_t psdFindImageResource(int32_t file, int64_t *remaining, uint16_t id, uint32_t minimumSize, int32_t *found,
                             uint32_t *paddedSize) {
    *found = 0;
    while (*remaining > 0) {
        PsdResourceHead head{};
        int32_t status = psdReadResourceHead(file, remaining, &head);
        if (status != FLT_SUCCESS) return status;
        // A block with the right id but too little data is passed over like any other, and the
        // search goes on to later blocks.
        if (head.signed8BIM && head.id == id && head.paddedSize >= minimumSize) {
            *found = 1;
            *paddedSize = head.paddedSize;
            return FLT_SUCCESS;
        }
        skipForward(file, head.paddedSize);
    }
    return FLT_SUCCESS;
}

int32_t psdScanImageResources(int32_t file, ImageFileInfo *info, uint32_t sectionLength) {
    // 64-bit, so that a huge data size cannot wrap the count back above zero.
    int64_t remaining = static_cast<int32_t>(sectionLength);
    // A length of 0x80000000 or more has become negative through the 32-bit cast.
    if (remaining < 0) return FLT_READ_FAILED;
    int32_t found = 0;
    uint32_t paddedSize = 0;
    int32_t status =
        psdFindImageResource(file, &remaining, PSD_RESOURCE_RESOLUTION, PSD_RESOLUTION_DATA_SIZE, &found, &paddedSize);
    // When nothing was found, the search has already skipped to the end of the section, so no
    // further move is needed.
    if (status != FLT_SUCCESS || found == 0) return status;
    status = psdReadResolution(file, info, paddedSize);
    if (status != FLT_SUCCESS) return status;
    // The count no longer includes the resolution data, so this reaches the section's end provided
    // psdReadResolution has moved past all paddedSize bytes.
    skipForward(file, static_cast<uint32_t>(remaining));
    return FLT_SUCCESS;
}
