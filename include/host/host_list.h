/* Building a bitmap list on the host side (psdtool, tests): the filter only
 * counts and reads lists (host_kernel.h), the host makes them.
 *
 *   HostBitmapList list = hostListCreate();
 *   hostListAppend(list, &layer);   // the list takes the record and its storage
 *   ... fltSave with SaveRequest.LayerList = list ...
 *   hostListDestroy(list);          // releases every item's storage
 *
 * Lists are host bookkeeping: no block or bitmap of the ledger, but each item's
 * record counts against the live-bytes cap (HostLimits.maxLiveBytes) until
 * hostListDestroy, as the storage of the items does (as bitmaps). */
#ifndef HOST_LIST_H
#define HOST_LIST_H

#include <stdint.h>

#include "host_kernel.h"

/* A new empty list, or null when memory runs out. */
HOST_API HostBitmapList FLT_CALL hostListCreate(void);
/* Appends the bitmap as the last item. The list takes over the record and its
 * storage (if any); the caller's record is left cleared. Copy it first with
 * hostBitmapCopy to keep one. A record with storage it does not own (from
 * hostListGetItem) is refused, and so is a record past the live-bytes cap. */
HOST_API int32_t FLT_CALL hostListAppend(HostBitmapList list, HostBitmap *bitmap);
/* Releases every item's storage and the list; null is harmless. Records filled
 * by hostListGetItem share that storage and must not be used afterwards. */
HOST_API void FLT_CALL hostListDestroy(HostBitmapList list);

#endif
