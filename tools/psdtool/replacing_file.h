// Output that appears under its name only when complete: work goes to a fresh
// temporary name in the same folder, which commit() renames over the target.
// Until then the target is untouched; an uncommitted temporary is removed.
#pragma once

#include <filesystem>
#include <string>

namespace psdtool {

class ReplacingFile {
public:
    explicit ReplacingFile(const std::string &target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // The name to write to (it does not exist yet).
    std::string temporaryName() const { return temporary_.string(); }
    // Renames the temporary over the target; throws ToolError when that fails.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool committed_ = false;
};

}  // namespace psdtool
