/*
 * Opens the named input, looks at its first bytes and hands the reader to the decoder that
 * recognises them, or throws when neither does.
 */
#include "formats/image_reader.h"

#include <filesystem>
#include <optional>

#include "files/file_stream.h"
#include "files/utf8_path.h"
#include "formats/byte_reader.h"
#include "formats/netpbm_io.h"
#include "formats/png_io.h"
#include "report/tool_error.h"

namespace psdtool {

Image readImage(const std::string &name, PixelTarget &target) {
    const std::string displayName = displayNameOf(name);
    std::error_code error;
    if (name != "-" && std::filesystem::is_directory(utf8Path(name), error))
        throw fileError(displayName, "cannot open file: it is a folder");
    FileStream in(name, FileStream::Mode::Read, displayName);
    std::optional<uint64_t> size;
    if (name != "-" && std::filesystem::is_regular_file(utf8Path(name), error)) {
        // The `error` overload does not throw; a size that cannot be had just stays unknown.
        const auto bytes = std::filesystem::file_size(utf8Path(name), error);
        if (!error) size = bytes;
    }
    ByteReader reader(in, size);
    // `lookahead` consumes nothing, so the chosen decoder still starts at the first byte.
    const auto head = reader.lookahead(8);
    if (looksLikePng(head)) return decodePng(reader, target);
    if (looksLikeNetpbm(head)) return decodeNetpbm(reader, target);
    throw fileError(displayName, "not a PNG or Netpbm (PBM, PGM, PPM, PAM) image");
}

}  // namespace psdtool
