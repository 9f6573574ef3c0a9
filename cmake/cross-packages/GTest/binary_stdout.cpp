// Test programs write their output in binary mode, so a test listing read on
// the build machine (GoogleTest's test discovery) has no carriage returns.
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

const bool kBinaryOutput = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

}  // namespace
