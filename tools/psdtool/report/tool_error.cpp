#include "report/tool_error.h"

#include "report/status_text.h"

namespace psdtool {

ToolError fileError(const std::string &file, const std::string &what) { return ToolError(file + ": " + what); }

ToolError statusError(const std::string &file, int32_t status) {
    return ToolError(file + ": " + describeStatus(status));
}

}  // namespace psdtool
