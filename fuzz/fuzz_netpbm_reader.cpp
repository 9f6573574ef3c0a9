// psdtool's Netpbm reader (PBM, PGM, PPM, PAM; ASCII and binary) on arbitrary
// bytes: as a named file, whose length bounds what a header may promise, and
// as a stream of unknown length, alpha kept. No input may crash, leak or take long.
#include "formats/netpbm_io.h"
#include "support/image_decode.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    psdfuzz::setImageReaderLimits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    psdfuzz::decodeEveryWay(data, size, psdtool::decodeNetpbm);
    return 0;
}
