// fltSave, ordinal 102: writes a host bitmap as a PSD file.
#include "psdfilter.h"
#include "save/save_driver.h"

int32_t FLT_CALL fltSave(SaveRequest *request) { return psdSaveDocument(request); }
