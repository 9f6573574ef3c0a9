// fltLoadLayerAt, ordinal 105: fltLoad of one layer found at the place its
// description gave, without the walk over the layers before it.
#include "load/composite_loader.h"
#include "psdfilter.h"

int32_t FLT_CALL fltLoadLayerAt(LoadRequest *request, const LayerLocation *location) {
    return loadPsdLayerAt(request, location);
}
