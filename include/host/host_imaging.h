/* The host imaging library: merging 8-bit planes into colour, separating
 * colour into planes, inverting a plane.
 *
 * Results are new bitmaps with storage of their own (HOST_BITMAP_ALLOCATED),
 * taking orientation and resolution from the first plane or the source. A
 * failed merge or separation leaves its destination records cleared.
 * For fault injection each operation counts as one bitmap operation, and the
 * hostBitmapInit and hostBitmapAllocate calls it makes count as their own. */
#ifndef HOST_IMAGING_H
#define HOST_IMAGING_H

#include <stdint.h>

#include "host_kernel.h"

#define HOST_MERGE_RGB 0  /* planes red, green, blue */
#define HOST_MERGE_YMCK 1 /* planes yellow, magenta, cyan, black, in ink values (0 no ink) */

/* Builds a 24-bit bitmap in destination (any prior content) from 8-bit planes of
 * one size. RGB: the planes as they stand. YMCK: red = max(0, 255 - cyan -
 * black), green from magenta, blue from yellow, so that a CMYK layer and a
 * CMYK composite of the same pixels come out alike. */
HOST_API int32_t FLT_CALL hostColorMerge(HostBitmap *destination, HostBitmap *const *planes, int32_t kind);
/* Makes the three records planes[0..2] (any prior content) 8-bit planes of a
 * 24- or 32-bit bitmap: blue, green, red, each with the grey palette. Other
 * depths are separated through their colours (palette, or 16-bit grey by its
 * high byte). The option is ignored. */
HOST_API int32_t FLT_CALL hostColorSeparate(const HostBitmap *bitmap, HostBitmap *const *planes, int32_t option);
/* Replaces each 8-bit sample v by 255 - v (8, 24 bits per pixel; 32: red,
 * green and blue, not alpha). 16-bit samples become 65535 - v, 1- and 4-bit
 * indices their complement. Row padding is left alone. */
HOST_API int32_t FLT_CALL hostInvert(HostBitmap *bitmap);

#endif
