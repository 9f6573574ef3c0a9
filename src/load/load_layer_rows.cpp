#include "load/load_layer_rows.h"

#include "host/host_kernel.h"

// Layer loading is not built yet: a request for a layer is refused after the
// common steps, with everything released as on any failure of this branch.
int32_t loadLayerRows(const LoadRequest *request, int32_t file, int16_t /*colorMode*/) {
    hostFileClose(file);
    hostBitmapFree(request->Bitmap);
    return FLT_INVALID_PARAMETER;
}
