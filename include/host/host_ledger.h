/* What the host holds for its callers, fault injection for tests, and the
 * host's resource limits.
 *
 * The ledger counts live memory blocks (and their bytes), bitmaps holding
 * storage and open files. A test reads it before and after a call and expects
 * the two to be equal.
 *
 * Fault injection: once armed, the host counts every fallible operation of the
 * chosen classes; the nth one (1-based) fails, or with HOST_FAULT_SHORT falls
 * short where that is possible (reads, writes, row copies: half the bytes),
 * and fails outright otherwise. */
#ifndef HOST_LEDGER_H
#define HOST_LEDGER_H

#include <stdint.h>

#include "host_kernel.h"

typedef struct HostLedger {
    uint32_t liveBlocks;  /* hostMemAlloc blocks not yet freed */
    uint64_t liveBytes;   /* their bytes, bitmap storage included */
    uint32_t liveBitmaps; /* bitmaps whose storage is allocated */
    uint32_t openFiles;   /* handles not yet closed */
} HostLedger;

HOST_API void FLT_CALL hostLedgerRead(HostLedger *ledger);

#define HOST_FAULT_MEMORY 0x1u  /* hostMemAlloc, hostBitmapAllocate */
#define HOST_FAULT_FILE 0x2u    /* open, read, write, seek (not close: it always releases the handle) */
#define HOST_FAULT_BITMAP 0x4u  /* every other bitmap, list and imaging operation with a result */
/* Not counted: hostMemFree, hostBitmapFree, hostBitmapUnlock, hostBitmapIsGray
 * (a query), hostFileClose, and host_list.h's create, append and destroy.
 * Storage that copy, reorient and depth conversion make is part of that one
 * bitmap operation; the imaging library counts its own operation and then
 * the hostBitmapInit / hostBitmapAllocate calls it makes. */
#define HOST_FAULT_ALL 0x7u

#define HOST_FAULT_FAIL 1
#define HOST_FAULT_SHORT 2

/* Arms a fault at the nth counted operation from now (n >= 1); n = 0 only counts. */
HOST_API void FLT_CALL hostFaultArm(uint32_t classes, uint64_t nth, int32_t mode);
HOST_API void FLT_CALL hostFaultDisarm(void);
/* Operations counted since the last arm. */
HOST_API uint64_t FLT_CALL hostFaultCounted(void);
/* 1 when the armed fault has been delivered. */
HOST_API int32_t FLT_CALL hostFaultFired(void);
/* For host libraries built on the kernel (the imaging library): counts one
 * operation of the given classes; returns 0 to go on, or HOST_FAULT_FAIL /
 * HOST_FAULT_SHORT when the armed fault falls on it. */
HOST_API int32_t FLT_CALL hostFaultCount(uint32_t classes);

/* Caps on what one allocation and all live allocations may take, in bytes
 * (bitmap storage included); a request beyond them fails like an exhausted
 * heap. 0 means no cap. Defaults: 1 GiB for one block, 2 GiB live. */
typedef struct HostLimits {
    uint64_t maxAllocation;
    uint64_t maxLiveBytes;
} HostLimits;

HOST_API void FLT_CALL hostLimitsSet(const HostLimits *limits);
HOST_API void FLT_CALL hostLimitsGet(HostLimits *limits);

#endif
