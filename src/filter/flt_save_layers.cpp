// fltSaveLayers, ordinal 104: fltSave with a name, flags byte and section kind
// for each layer.
#include "psdfilter.h"
#include "save/save_driver.h"

int32_t FLT_CALL fltSaveLayers(SaveRequest *request, const LayerExtra *extras) {
    return psdSaveDocumentWithExtras(request, extras);
}
