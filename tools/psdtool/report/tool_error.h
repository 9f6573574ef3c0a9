// The failures a command reports: one line for a person, and an exit code.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace psdtool {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the filter refused or failed, or a file could not be read or written
constexpr int kExitUsage = 2;    // the command line was wrong

// Raised for anything that ends a command with exit code 1; what() is the whole
// message after "psdtool: ".
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string &message) : std::runtime_error(message), cause_(message) {}
    // A failure the filter reported: its status, and its cause in words.
    ToolError(const std::string &message, int32_t status, std::string cause)
        : std::runtime_error(message), status_(status), cause_(std::move(cause)) {}

    int32_t status() const { return status_; }  // 0 when the filter reported none
    // What went wrong without the file's name: the cause of a refusal, else the message.
    const std::string &cause() const { return cause_; }

private:
    int32_t status_ = 0;
    std::string cause_;
};

// "NAME: cannot open file" and the like.
ToolError fileError(const std::string &file, const std::string &what);
// "NAME: FLT_UNSUPPORTED_MODE (-12): colour mode not supported"
ToolError statusError(const std::string &file, int32_t status);

}  // namespace psdtool
