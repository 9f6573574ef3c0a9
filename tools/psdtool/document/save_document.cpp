/*
 * Builds one SaveRequest step by step, lets the conversion and the optional layer stack add their
 * parts, and passes it to the filter. A refusal throws before the commit is reached.
 */
#include "document/save_document.h"

#include "bitmaps/layer_stack.h"
#include "bitmaps/save_conversion.h"
#include "document/refusal_reason.h"
#include "files/replacing_file.h"
#include "psdfilter.h"

namespace psdtool {

void saveDocument(const std::string &out, HostBitmap &main, int32_t depth, LayerStack *layers) {
    ReplacingFile replacing(out, OutputName::Typed, ReplacingFile::Writer::ByName);
    // request.FileName points into this string, so it must outlive the filter call.
    const std::string temporary = replacing.temporaryName();
    SaveConversion conversion;
    SaveRequest request{};
    request.FileName = temporary.c_str();
    request.Bitmap = &main;
    request.BitsPerPixel = depth;
    conversion.attach(request);
    // Stays null without layers or when saveExtras returns null; fltSave then takes the request.
    const LayerExtra *extras = nullptr;
    if (layers != nullptr) {
        layers->attach(request);
        extras = layers->saveExtras();
    }
    const int32_t status = extras != nullptr ? fltSaveLayers(&request, extras) : fltSave(&request);
    if (status != FLT_SUCCESS) throw refusalError(out, status, saveRefusalReason(main.width, main.height, status));
    replacing.commit();
}

}  // namespace psdtool
