#include "psdfilter.h"

// The filter keeps no state, so loading and unloading need no work.
int32_t FLT_CALL DllMain(void *instance, uint32_t reason, void *reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return 1;
}
