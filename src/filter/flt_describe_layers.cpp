// fltDescribeLayers, ordinal 103: every layer of an open PSD file described
// to the host, one callback each.
#include "psd/describe_layers.h"
#include "psdfilter.h"

int32_t FLT_CALL fltDescribeLayers(int32_t fileHandle, LayerDescriptionCallback callback, FltHostValue userData) {
    if (callback == nullptr) return FLT_INVALID_PARAMETER;
    return psdDescribeLayers(fileHandle, callback, userData);
}
