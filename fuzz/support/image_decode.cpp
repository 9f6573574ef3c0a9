/*
 * Feeds one input through two decoding paths and compares their outcomes. The bytes go to a
 * scratch file first, since both paths read from there; each path then gets its own
 * CountingTarget, and one LedgerCheck made before either decode judges both.
 */
#include "support/image_decode.h"

#include <optional>

#include "files/file_stream.h"
#include "formats/image_reader.h"
#include "report/tool_error.h"
#include "support/counting_target.h"
#include "support/fuzz_harness.h"

namespace psdfuzz {

void setImageReaderLimits() { setFuzzLimits(CountingTarget::kMaxBytes); }

namespace {

// Channels are left out because only the second target keeps alpha.
void expectSameShape(const psdtool::Image &a, const psdtool::Image &b) {
    if (a.width != b.width || a.height != b.height) fail("%d x %d, then %d x %d", a.width, a.height, b.width, b.height);
}

}  // namespace

void decodeEveryWay(const uint8_t *data, size_t size, ImageDecoder decoder) {
    static const ScratchFile file("image");
    file.write(data, size);
    LedgerCheck ledger;

    // As `create` reads a named file: the reader chosen by the first bytes.
    std::optional<psdtool::Image> named;
    try {
        CountingTarget target(false);
        named = psdtool::readImage(file.path(), target);
        target.checkDecoded(*named);
    } catch (const psdtool::ToolError &) {
    }
    // Stands outside the try block, so the target is already destroyed whether the decode
    // succeeded or was refused.
    ledger.check("a named image read");

    // As standard input: no length to check a header against, alpha kept.
    try {
        psdtool::FileStream stream(file.path(), psdtool::FileStream::Mode::Read, "standard input");
        psdtool::ByteReader reader(stream, std::nullopt);
        CountingTarget target(true);
        const psdtool::Image streamed = decoder(reader, target);
        target.checkDecoded(streamed);
        // named is empty when the first path refused the input, and then there is nothing to
        // compare.
        if (named) expectSameShape(*named, streamed);
    } catch (const psdtool::ToolError &) {
    }
    ledger.check("an image read from a stream");
}

}  // namespace psdfuzz
