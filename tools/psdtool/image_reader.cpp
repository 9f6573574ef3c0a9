/*
 * Loads the whole input into memory, then picks the decoder from the leading bytes, so the file's
 * extension plays no part. Input that neither check recognises, an empty one included, ends in an
 * error.
 */
#include "image_reader.h"

#include <vector>

#include "file_stream.h"
#include "netpbm_io.h"
#include "png_io.h"
#include "tool_error.h"

namespace psdtool {

Image readImage(const std::string &name) {
    const std::string displayName = name == "-" ? "standard input" : name;
    std::vector<uint8_t> bytes;
    {
        // The stream lives only in this block, so it is gone before decoding starts.
        FileStream in(name, FileStream::Mode::Read, displayName);
        uint8_t chunk[65536];
        for (size_t got; (got = in.readSome(chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (looksLikePng(bytes)) return decodePng(bytes, displayName);
    if (looksLikeNetpbm(bytes)) return decodeNetpbm(bytes, displayName);
    throw fileError(displayName, "not a PNG or Netpbm (PBM, PGM, PPM, PAM) image");
}

}  // namespace psdtool
