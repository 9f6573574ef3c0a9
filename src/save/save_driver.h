// The save driver behind fltSave: converts the host's bitmap through its
// callbacks and writes it as a PSD document.
#pragma once

#include <cstdint>

#include "psdfilter.h"

// Writes request->FileName from request->Bitmap at request->BitsPerPixel (1,
// 8 or 24). Sets SAVE_FLAG_TRUE_COLOR in request->Flags when a 24-bit bitmap
// is saved at 24 bits. EndConversion follows BeginConversion exactly once on
// every path; a file that was created stays on disk after a failure.
int32_t psdSaveDocument(SaveRequest *request);

// psdSaveDocument with a LayerExtra per layer (or null: the same file). A
// section kind above 3 is FLT_INVALID_PARAMETER, found before any callback.
int32_t psdSaveDocumentWithExtras(SaveRequest *request, const LayerExtra *extras);
