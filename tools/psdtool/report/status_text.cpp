#include "report/status_text.h"

#include <array>

#include "psdfilter.h"

namespace psdtool {

namespace {

struct StatusEntry {
    int32_t code;
    StatusText text;
};

// Every status of the filter's interface, with the meaning written beside its
// code in psdfilter.h (a test holds the two and the README's table together).
// Host operations share the failure value -1 with FLT_NO_MEMORY, and refused
// row callbacks return codes of our own choosing from this same list, so
// nothing outside it needs a name.
constexpr std::array statusTable{
    StatusEntry{FLT_SUCCESS, {"FLT_SUCCESS", "success"}},
    StatusEntry{FLT_NO_MEMORY, {"FLT_NO_MEMORY", "out of memory (or a host limit was reached)"}},
    StatusEntry{FLT_SEEK_FAILED, {"FLT_SEEK_FAILED", "a seek in the file failed"}},
    StatusEntry{FLT_WRITE_FAILED, {"FLT_WRITE_FAILED", "writing failed"}},
    StatusEntry{FLT_READ_FAILED,
                {"FLT_READ_FAILED", "the file is truncated or a length in it runs past its section"}},
    StatusEntry{FLT_NO_FILE_NAME, {"FLT_NO_FILE_NAME", "no file name was given"}},
    StatusEntry{FLT_INVALID_FORMAT,
                {"FLT_INVALID_FORMAT", "not a PSD file of version 1, or a structure that cannot be read"}},
    StatusEntry{FLT_OPEN_FAILED, {"FLT_OPEN_FAILED", "the file cannot be opened"}},
    StatusEntry{FLT_UNSUPPORTED_MODE,
                {"FLT_UNSUPPORTED_MODE", "colour mode not supported"}},
    StatusEntry{FLT_INVALID_PARAMETER,
                {"FLT_INVALID_PARAMETER", "a request, layer record or bitmap list does not fit"}},
    StatusEntry{FLT_CREATE_FAILED, {"FLT_CREATE_FAILED", "the file cannot be created"}},
    StatusEntry{FLT_UNSUPPORTED_COMPRESSION,
                {"FLT_UNSUPPORTED_COMPRESSION", "the image data or a layer channel uses an unsupported compression"}},
    StatusEntry{FLT_UNSUPPORTED_BITS_PER_PIXEL,
                {"FLT_UNSUPPORTED_BITS_PER_PIXEL", "bits per pixel not supported (e.g. 16-bit colour)"}},
    StatusEntry{FLT_LAYER_NOT_FOUND, {"FLT_LAYER_NOT_FOUND", "no layer with that index"}},
};

}  // namespace

StatusText statusText(int32_t code) {
    for (const auto &entry : statusTable)
        if (entry.code == code) return entry.text;
    return {"UNKNOWN_STATUS", "unrecognised status"};
}

std::string describeStatus(int32_t code) {
    const StatusText text = statusText(code);
    return std::string(text.name) + " (" + std::to_string(code) + "): " + text.sentence;
}

}  // namespace psdtool
