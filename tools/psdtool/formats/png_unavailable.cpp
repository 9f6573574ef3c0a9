// PNG where libpng is not built in (the 32-bit Windows build): a PNG file is
// still recognised, and reading or writing one fails with a clear message.
#include <cstring>

#include "formats/png_io.h"
#include "report/tool_error.h"

namespace psdtool {

const bool kPngBuiltIn = false;

namespace {
const char *const kNoPng = "PNG is not supported by this build of psdtool; use Netpbm (PAM, PBM, PGM, PPM)";
}

bool looksLikePng(std::span<const uint8_t> bytes) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0;
}

Image decodePng(ByteReader &in, PixelTarget &) { throw fileError(in.displayName(), kNoPng); }

struct PngRowWriter::State {};

PngRowWriter::PngRowWriter(FileStream &out, PngSettings) { throw fileError(out.displayName(), kNoPng); }
PngRowWriter::~PngRowWriter() = default;
void PngRowWriter::begin(const RowFormat &) {}
void PngRowWriter::writeRow(const uint8_t *) {}
void PngRowWriter::finish() {}

}  // namespace psdtool
