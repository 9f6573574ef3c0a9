// fltLoad, ordinal 101: delivers a PSD file's composite image, or one layer,
// row by row to the host.
#include "load/composite_loader.h"
#include "psdfilter.h"

int32_t FLT_CALL fltLoad(LoadRequest *request) { return loadPsdImage(request); }
