/*
 * Runs one save from request check to closed file. psdSaveDocumentWithExtras checks the request,
 * lets the host convert the bitmap, plans the output, allocates the packing buffer and opens the
 * file, and writeDocument then emits the sections in order. Once BeginConversion has been called,
 * each way out passes through endConversion, and a failure while writing is not replaced by a
 * later one from the close.
 */
#include "save/save_driver.h"

#include "filter/host_io.h"
#include "psd/psd_layout.h"
#include "save/composite_writer.h"
#include "save/document_head_writer.h"
#include "save/layer_section_writer.h"
#include "save/layer_extra_blocks.h"
#include "save/save_plan.h"

namespace {

void endConversion(SaveRequest &request, ConversionHandout &handout) {
    request.EndConversion(request.Bitmap, &handout.converted, &request.Flags, &handout.rowBuffer, &handout.palette);
}

// Every section in file order; the first failure ends the work and leaves
// what was written.
int32_t writeDocument(int32_t file, SaveRequest &request, const ConversionHandout &handout, const SavePlan &plan,
                      uint8_t *packed, const LayerExtra *extras) {
    int32_t status = writeHeaderBlock(file, plan);
    if (status == FLT_SUCCESS && plan.colorMode == PSD_MODE_INDEXED) status = writeColorTable(file, handout.palette);
    if (status == FLT_SUCCESS) status = writeResolutionResource(file, plan);
    if (status == FLT_SUCCESS) {
        // psdWriteLayerSection would write the same four bytes for a count of 0: a section of
        // length zero.
        if (request.LayerCount == 0) {
            const uint8_t emptySection[4] = {0, 0, 0, 0};
            status = writeExact(file, emptySection, sizeof emptySection);
        } else {
            status = psdWriteLayerSection(file, &request, extras);
        }
    }
    if (status == FLT_SUCCESS) {
        // The composite is always run-length coded.
        const uint8_t compression[2] = {0, PSD_COMPRESSION_RUN_LENGTH};
        status = writeExact(file, compression, sizeof compression);
    }
    if (status == FLT_SUCCESS) status = writeCompositeImage(file, request, handout, plan, packed);
    return status;
}

// Extras matter only where layers are written; each must be one the writer knows.
int32_t checkExtras(const SaveRequest &request, const LayerExtra *extras) {
    // Without a layer list psdWriteLayerSection writes an empty section and reads no extras, so
    // there is nothing to check.
    if (extras == nullptr || request.LayerList == nullptr) return FLT_SUCCESS;
    for (int32_t i = 0; i < request.LayerCount; ++i) {
        const int32_t status = checkLayerExtra(extras[i]);
        if (status != FLT_SUCCESS) return status;
    }
    return FLT_SUCCESS;
}

}  // namespace

int32_t psdSaveDocument(SaveRequest *request) { return psdSaveDocumentWithExtras(request, nullptr); }

int32_t psdSaveDocumentWithExtras(SaveRequest *request, const LayerExtra *extras) {
    int32_t status = checkSaveRequest(request);
    if (status == FLT_SUCCESS) status = checkExtras(*request, extras);
    // No callback has run yet, so this return owes the host no EndConversion.
    if (status != FLT_SUCCESS) return status;

    // Null pointers give endConversion defined values to pass on even if BeginConversion fails
    // before setting them.
    ConversionHandout handout{nullptr, nullptr, nullptr};
    status = request->BeginConversion(request->Bitmap, &handout.converted, request->BitsPerPixel, &request->Flags,
                                      &handout.rowBuffer, 1, request->CallbackData1, request->CallbackData2,
                                      &handout.palette);
    // Only 1 and above counts as success here; 0 or a negative result goes back to the caller
    // unchanged, after EndConversion.
    if (status < 1) {
        endConversion(*request, handout);
        return status;
    }
    SavePlan plan{};
    status = planSave(*request, handout, &plan);
    if (status != FLT_SUCCESS) {
        endConversion(*request, handout);
        return status;
    }
    if (request->Bitmap->bitsPerPixel == 24 && request->BitsPerPixel == 24) request->Flags |= SAVE_FLAG_TRUE_COLOR;

    // Allocating before the open means that running out of memory leaves no file created.
    auto *packed = static_cast<uint8_t *>(hostMemAlloc(plan.packedBufferSize));
    if (packed == nullptr) {
        endConversion(*request, handout);
        return FLT_NO_MEMORY;
    }
    const int32_t file = hostFileOpen(request->FileName, HOST_OPEN_WRITE, HOST_PERMIT_WRITE);
    if (file < 0) {
        endConversion(*request, handout);
        hostMemFree(packed);
        return FLT_CREATE_FAILED;
    }
    status = writeDocument(file, *request, handout, plan, packed, extras);
    // Writes are buffered: a close that cannot flush them lost part of the file.
    if (hostFileClose(file) < 0 && status == FLT_SUCCESS) status = FLT_WRITE_FAILED;
    // The handout is used throughout writeDocument, so it goes back to the host only after the
    // last section.
    endConversion(*request, handout);
    hostMemFree(packed);
    return status;
}
