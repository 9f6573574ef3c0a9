// The image resources section: blocks of signature, id, name, data size and
// data. The probe reads only the resolution resource; hosts may look up others.
#pragma once

#include <cstdint>

#include "psdfilter.h"

// One block's head, as psdReadResourceHead leaves it.
struct PsdResourceHead {
    bool signed8BIM;      // the block carries the usual signature
    uint16_t id;
    uint32_t paddedSize;  // data bytes including the pad to even; no more than the section holds
};

// Reads the head of the block at the file's current position and leaves the
// file at its data; *remaining (the section bytes left, the block's included)
// loses the head and the padded data. A block running past the section gives
// FLT_READ_FAILED.
int32_t psdReadResourceHead(int32_t file, int64_t *remaining, PsdResourceHead *head);

// Scans sectionLength bytes of resource blocks from the file's current
// position (just after the section's length). A block running past the
// section, or a negative length, gives FLT_READ_FAILED.
int32_t psdScanImageResources(int32_t file, ImageFileInfo *info, uint32_t sectionLength);

// Looks for resource `id` with at least minimumSize padded data bytes among
// the *remaining section bytes of blocks from the file's current position:
// *found 1 with the file at its data and *paddedSize its size, *remaining
// what follows it; or *found 0 with the section read through.
int32_t psdFindImageResource(int32_t file, int64_t *remaining, uint16_t id, uint32_t minimumSize, int32_t *found,
                             uint32_t *paddedSize);
