/* The host kernel library: files, memory, bitmap records and bitmap lists.
 *
 * Every operation checks its arguments: a null record, a negative or
 * overflowing size, or a row or count outside a bitmap gives a failure status
 * (or fewer bytes copied), never a touch outside a buffer.
 *
 * Status results are HOST_OK (1) on success and a negative code otherwise.
 *
 * Files: handles are small non-negative integers. Open flags and permissions:
 *   HOST_OPEN_READ  (0x8000) binary, read-only       with HOST_PERMIT_READ  (0x100)
 *   HOST_OPEN_WRITE (0x8302) binary, create, truncate, read-write
 *                                                    with HOST_PERMIT_WRITE (0x80)
 * Created files get ordinary user permissions (0666 less the umask); the
 * permission argument is otherwise not used. Other open flag bits, or
 * truncation without read-write, are refused. Reads are served from up to
 * eight 128 KiB window buffers per file (host memory outside the limits of
 * host_ledger.h); writes are collected in them and flushed when one moves and by
 * hostFileClose; reads after writes see the written bytes, and seeking back to
 * patch a table and forward again works. Reads past the end return 0 bytes.
 *
 * Memory and bitmap storage are bound by the limits of host_ledger.h.
 *
 * Bitmaps (host_bitmap.h for the pixel layout):
 * - bytesPerLine = ((width * bitsPerPixel + 31) / 32) * 4, computed in 64 bits;
 *   a description whose row does not fit a signed 32-bit value is refused.
 * - Operations that read pixels trust a record only when its size fields agree
 *   with each other and with the storage it points at; else they fail.
 * - Orientation (which displayed row or column the first stored row is):
 *     0 top row, left to right        2 bottom row, left to right
 *     4 left column, top to bottom    5 left column, bottom to top
 *     7 right column, top to bottom   8 right column, bottom to top
 *   For 4, 5, 7, 8 the stored width is the displayed height.
 * - Storage made by hostBitmapAllocate, hostBitmapCopy, hostBitmapReorient,
 *   hostBitmapConvertDepth and the imaging library belongs to the record
 *   (HOST_BITMAP_ALLOCATED) until hostBitmapFree. Records from hostListGetItem
 *   share the list's storage and do not own it. */
#ifndef HOST_KERNEL_H
#define HOST_KERNEL_H

#include <stdint.h>

#include "../flt_call.h"
#include "host_bitmap.h"

#define HOST_API FLT_EXTERN_C FLT_VISIBLE

#define HOST_OK 1
#define HOST_FAILED (-1)

#define HOST_OPEN_BINARY 0x8000
#define HOST_OPEN_READ_WRITE 0x0002
#define HOST_OPEN_CREATE 0x0100
#define HOST_OPEN_TRUNCATE 0x0200
#define HOST_OPEN_READ HOST_OPEN_BINARY
#define HOST_OPEN_WRITE (HOST_OPEN_BINARY | HOST_OPEN_CREATE | HOST_OPEN_TRUNCATE | HOST_OPEN_READ_WRITE)
#define HOST_PERMIT_READ 0x100
#define HOST_PERMIT_WRITE 0x80

#define HOST_SEEK_SET 0
#define HOST_SEEK_CUR 1

/* Files. */
/* Opens a file; returns a handle >= 0, or a negative value on failure. */
HOST_API int32_t FLT_CALL hostFileOpen(const char *name, int32_t openFlags, int32_t permission);
/* Flushes pending writes and closes; HOST_OK, or a negative value (a failed flush). */
HOST_API int32_t FLT_CALL hostFileClose(int32_t handle);
/* Returns the bytes read (fewer than count at the end of the file), or a negative value. */
HOST_API int32_t FLT_CALL hostFileRead(int32_t handle, void *buffer, int32_t count);
/* Returns the bytes written, or a negative value. */
HOST_API int32_t FLT_CALL hostFileWrite(int32_t handle, const void *buffer, int32_t count);
/* origin HOST_SEEK_SET: offset from the start; HOST_SEEK_CUR: from the current
 * position. Returns the new position, or -1 when it would be negative, above
 * INT32_MAX, or the handle is bad. Positions past the end are allowed. */
HOST_API int32_t FLT_CALL hostFileSeek(int32_t handle, int32_t offset, int32_t origin);

/* Memory. Blocks are not cleared. Freeing null is harmless; a block is freed once. */
HOST_API void *FLT_CALL hostMemAlloc(uint32_t size);
HOST_API void FLT_CALL hostMemFree(void *block);

/* Bitmap records. */
/* Describes a width x height bitmap of the given depth, without storage. The
 * record may hold anything before: nothing in it is read or released. Sizes
 * of 0 are allowed. Defaults: orientation 0, 72 dpi; palette white, black (1
 * bit), 16 greys (4), the grey ramp (8) with colorCount 2, 16, 256; 16 bits:
 * highBit 15, highValue 65535. A failure leaves the record cleared. */
HOST_API int32_t FLT_CALL hostBitmapInit(HostBitmap *bitmap, int32_t width, int32_t height, int32_t bitsPerPixel);
/* Allocates cleared pixel storage and sets HOST_BITMAP_ALLOCATED (a record
 * that already owns storage keeps it). memoryKind is a tag: it is kept in the
 * record and handed on to storage made from it (copy, reorientation, depth
 * conversion, the imaging library), and storage is the same for every kind.
 * The filter always passes 1; hosts pass 1 too. */
HOST_API int32_t FLT_CALL hostBitmapAllocate(HostBitmap *bitmap, int32_t memoryKind);
/* Lock and unlock count in lockCount; storage never moves, so they guard
 * nothing else. Unlock of a cleared record is harmless. */
HOST_API int32_t FLT_CALL hostBitmapLock(HostBitmap *bitmap);
HOST_API int32_t FLT_CALL hostBitmapUnlock(HostBitmap *bitmap);
/* Releases the storage when HOST_BITMAP_ALLOCATED is set; a cleared or
 * description-only record is left as it is. */
HOST_API void FLT_CALL hostBitmapFree(HostBitmap *bitmap);
/* Sets the 256-level grey ramp as the palette. The palette operations leave
 * colorCount to the caller. */
HOST_API int32_t FLT_CALL hostBitmapGrayPalette(HostBitmap *bitmap);
/* Copies count entries (blue, green, red, 0), at most 256, into the palette. */
HOST_API int32_t FLT_CALL hostBitmapPutColors(HostBitmap *bitmap, const uint8_t *entries, int32_t count);
/* Fills every pixel with colour 0x00RRGGBB; for palette depths the colour is
 * matched to a grey level / palette index (0xFFFFFF: every 8-bit sample 255).
 * 8 bits with the grey ramp: the luminance; other palettes: the nearest of
 * the colorCount entries (all the depth reaches when 0); 16 bits: luminance
 * x 257; 32 bits: alpha 255. */
HOST_API int32_t FLT_CALL hostBitmapFill(HostBitmap *bitmap, uint32_t colour);
/* Makes destination an independent copy of source (storage included, owned by
 * the copy). The destination may hold anything before: nothing in it is read
 * or released; a failure leaves it cleared. */
HOST_API int32_t FLT_CALL hostBitmapCopy(HostBitmap *destination, const HostBitmap *source);
/* Row access: bytes copied from column (in bytes) of stored row `row`; fewer
 * when the row ends first, 0 for a row or column outside the bitmap or a
 * count <= 0, HOST_FAILED for a record without storage or a null buffer. */
HOST_API int32_t FLT_CALL hostBitmapGetRow(const HostBitmap *bitmap, void *buffer, int32_t row, int32_t column, int32_t count);
HOST_API int32_t FLT_CALL hostBitmapGetRowData(const HostBitmap *bitmap, void *buffer, int32_t row, int32_t count);
HOST_API int32_t FLT_CALL hostBitmapPutRow(HostBitmap *bitmap, const void *buffer, int32_t row, int32_t column, int32_t count);
/* Rewrites source's storage into destination in the given orientation (only
 * 0 is needed by the filter: top row first, untransposed). Orientations 0, 2,
 * 4, 5, 7 and 8 are understood (table above); for 4, 5, 7, 8 the stored width
 * is the displayed height. Width, height and bytesPerLine become those of the
 * new storage order. destination may be source (its owned storage is then
 * replaced); another destination is overwritten, nothing in it released. */
HOST_API int32_t FLT_CALL hostBitmapReorient(HostBitmap *destination, HostBitmap *source, int32_t orientation);
/* Converts source to bitsPerPixel (1, 4, 8, 16, 24, 32) into destination
 * (which may be source; another destination is overwritten, nothing in it
 * released); bytesPerLine is updated. The
 * option and the five further arguments are accepted and ignored.
 *   palette depths to a deeper palette depth: indices and palette kept
 *   to 24 / 32: through the palette; 16-bit grey by its high byte; alpha 255
 *   8 <-> 16 grey: v * 257 and the high byte (other sources by luminance)
 *   24 / 32 to 8: grey levels and the grey ramp when every pixel is grey; else
 *     the exact palette of up to 256 colours, or a median cut to 256
 *   to 4: 16 grey levels by luminance; to 1: entry 0 white, 1 black, a pixel
 *     is black when its luminance is below 128
 * Orientation and resolution carry over. */
HOST_API int32_t FLT_CALL hostBitmapConvertDepth(HostBitmap *destination, HostBitmap *source, int32_t bitsPerPixel,
                                                 int32_t option, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
/* 1 when an 8-bit bitmap's palette is the 256-level grey ramp, else 0. */
HOST_API int32_t FLT_CALL hostBitmapIsGray(const HostBitmap *bitmap);

/* Bitmap lists. */
HOST_API int32_t FLT_CALL hostListCount(HostBitmapList list, int32_t *count);
/* Fills item (0-based) into a record of the caller's; the record shares the
 * item's storage and does not own it (its allocated flag is clear), so
 * hostBitmapFree on it does nothing. Valid while the list lives. The lists
 * themselves are made with host_list.h. */
HOST_API int32_t FLT_CALL hostListGetItem(HostBitmapList list, int32_t index, HostBitmap *item);

#endif
