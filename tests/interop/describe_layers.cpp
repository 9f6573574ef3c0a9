// Prints what fltDescribeLayers reports for a file, one JSON object a line:
// the walk's status, then each layer's index, name (UTF-8), flags byte,
// hidden, section kind, fill opacity and rectangle.
// Usage: psd_interop_describe FILE.psd
#include <cstdio>
#include <string>

#include "host/host_kernel.h"
#include "psdfilter.h"

namespace {

std::string jsonString(const char *text, uint32_t length) {
    std::string out = "\"";
    for (uint32_t i = 0; i < length; ++i) {
        // Where plain char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the
        // test for control characters below.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

int32_t FLT_CALL print(const LayerDescription *layer, FltHostValue) {
    std::printf("{\"index\": %d, \"name\": %s, \"flags\": %u, \"hidden\": %u, \"kind\": %u, \"fillOpacity\": %u, "
                "\"rect\": [%d, %d, %d, %d]}\n",
                static_cast<int>(layer->index), jsonString(layer->name, layer->nameLength).c_str(), layer->flags,
                layer->hidden, layer->sectionKind, layer->fillOpacity, static_cast<int>(layer->left),
                static_cast<int>(layer->top), static_cast<int>(layer->right), static_cast<int>(layer->bottom));
    return FLT_SUCCESS;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.psd\n", argv[0]);
        return 2;
    }
    const int32_t handle = hostFileOpen(argv[1], HOST_OPEN_READ, HOST_PERMIT_READ);
    if (handle < 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    // The status line follows the layer lines because the walk calls print before it returns. A
    // failed walk still exits with 0, so a consumer has to look at the status.
    const int32_t status = fltDescribeLayers(handle, print, 0);
    hostFileClose(handle);
    std::printf("{\"status\": %d}\n", static_cast<int>(status));
    return 0;
}
