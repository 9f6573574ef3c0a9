/* The host's bitmap record and bitmap list.
 *
 * A HostBitmap describes one image: size, depth, row layout, palette,
 * orientation and (when flags bit 0 is set) pixel storage owned by the host
 * kernel library. Records may live anywhere (stack, a hostMemAlloc block); the
 * operations in host_kernel.h fill and release them.
 *
 * Pixel layout by bits per pixel. Rows are stored in storage order (orientation
 * 0: top row first), each padded to a multiple of 4 bytes:
 *   1  eight pixels a byte, most significant bit first
 *   4  two pixels a byte, high nibble first
 *   8  a palette index (a grey ramp palette makes it a grey level)
 *   16 one grey sample of 16 bits, most significant byte first
 *   24 red, green, blue
 *   32 red, green, blue, then alpha (or the file's extra channel)
 *
 * Palette entries are 4 bytes: blue, green, red, 0. */
#ifndef HOST_BITMAP_H
#define HOST_BITMAP_H

#include <stdint.h>

#define HOST_BITMAP_ALLOCATED 0x1u /* flags: pixel storage is allocated */
#define HOST_PALETTE_ENTRIES 256

typedef struct HostBitmap {
    /* Fields the filter uses, in this order. */
    int32_t width;            /* pixels per stored row */
    int32_t height;           /* number of stored rows */
    int32_t bitsPerPixel;     /* 1, 4, 8, 16, 24 or 32 */
    int32_t bytesPerLine;     /* bytes of one stored row, a multiple of 4 */
    uint32_t flags;           /* HOST_BITMAP_ALLOCATED */
    int32_t colorCount;       /* palette entries in use */
    int32_t orientation;      /* 0 top row first, 2 bottom row first; 4, 5, 7, 8 transposed */
    int32_t orientationFlags; /* reserved companion of orientation; 0 */
    int32_t xResolution;      /* dots per inch */
    int32_t yResolution;      /* dots per inch */
    int32_t lowBit;           /* 16-bit samples: lowest significant bit (0) */
    int32_t highBit;          /* 16-bit samples: highest significant bit (15) */
    int32_t lowValue;         /* 16-bit samples: lowest sample value (0) */
    int32_t highValue;        /* 16-bit samples: highest sample value (65535) */

    /* The host's own part. */
    uint8_t *pixels;          /* storage of height * bytesPerLine bytes, or null */
    int32_t lockCount;        /* hostBitmapLock minus hostBitmapUnlock calls */
    int32_t memoryKind;       /* tag given to hostBitmapAllocate (1), handed on to storage made from this record */
    uint8_t palette[HOST_PALETTE_ENTRIES * 4]; /* blue, green, red, 0 per entry */
} HostBitmap;

/* A list of bitmaps, owned by the host; the filter only counts and reads items. */
typedef struct HostBitmapListRecord *HostBitmapList;

#endif
