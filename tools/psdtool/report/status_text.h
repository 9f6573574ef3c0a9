// Names and sentences for the status codes the filter and the host return.
#pragma once

#include <cstdint>
#include <string>

namespace psdtool {

struct StatusText {
    const char *name;      // e.g. "FLT_UNSUPPORTED_MODE"; "UNKNOWN_STATUS" for a code of no known meaning
    const char *sentence;  // what it means to a person, lower case, no full stop
};

StatusText statusText(int32_t code);

// "FLT_UNSUPPORTED_MODE (-12): colour mode not supported"
std::string describeStatus(int32_t code);

}  // namespace psdtool
