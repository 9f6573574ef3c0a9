// psdtool's PNG reader on arbitrary bytes: as a named file and as a stream,
// alpha dropped and kept, into a target that checks every row it is given.
// A refusal is a ToolError; no input may crash, leak or take long.
#include "formats/png_io.h"
#include "support/image_decode.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    psdfuzz::setImageReaderLimits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    psdfuzz::decodeEveryWay(data, size, psdtool::decodePng);
    return 0;
}
