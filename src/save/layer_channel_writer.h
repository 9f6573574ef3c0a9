// The channel image data of one saved layer: its planes made through the
// host, each written raw, rows top first.
#pragma once

#include <cstdint>

#include "psd/layer_directory.h"
#include "psdfilter.h"

// Writes layer `index`'s channels in the order of its record (transparency,
// then grey, or red, green, blue). Upright 8-bit bitmaps of the caller's (the
// transparency, a grey layer) are read where they are, others through an
// upright copy; colour comes from the host's separation. The planes exist
// only while this call runs and are freed on every path; the list's own
// record is never released, as it shares the list's storage. A layer with an
// empty rectangle gets the compression word alone per channel; one without
// transparency gets 255s. Adds the bytes written to *written.
int32_t writeLayerChannels(int32_t file, const SaveRequest &request, int32_t index, const LayerEntry &entry,
                           uint32_t *written);
