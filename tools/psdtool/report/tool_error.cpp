/*
 * Builds a ToolError whose message starts with the file's name while its cause leaves the name
 * out.
 */
#include "report/tool_error.h"

#include "report/status_text.h"

namespace psdtool {

ToolError fileError(const std::string &file, const std::string &what) { return {file + ": " + what, 0, what}; }

ToolError statusError(const std::string &file, int32_t status) {
    return {file + ": " + describeStatus(status), status, statusText(status).sentence};
}

}  // namespace psdtool
