// fltInfo, ordinal 100: describes an open PSD file, or the layer the coming
// load asks for.
#include "psdfilter.h"
#include "psd/probe.h"

int32_t FLT_CALL fltInfo(InfoRequest *request) {
    // The host always passes both; a missing one is refused rather than followed.
    if (request == nullptr || request->Info == nullptr) return FLT_INVALID_PARAMETER;
    return psdProbe(request->FileHandle, request->Info, request->Load);
}
