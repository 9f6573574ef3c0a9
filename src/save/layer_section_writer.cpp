#include "save/layer_section_writer.h"

// Layers are not written yet: a request that names them is refused before
// anything of the section is written.
int32_t psdWriteLayerSection(int32_t, const SaveRequest *) { return FLT_INVALID_PARAMETER; }
