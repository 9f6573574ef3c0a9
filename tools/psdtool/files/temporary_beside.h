// Fresh names beside an output, made so that no one can have put anything
// under them first: a temporary file created exclusively without following a
// link, or a private folder for a writer that opens its file by name. Each is
// registered for removal on a signal until it is released.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace psdtool {

class TemporaryBeside {
public:
    enum class Kind {
        File,           // an empty file, kept open for writing (see takeDescriptor)
        PrivateFolder,  // a folder only this user may enter, with fileInside() for the writer
    };
    // Beside `target` (the same folder, so that a rename never crosses file
    // systems). `permissions`: given to the file at once, through its descriptor.
    // Throws ToolError naming `displayName`.
    TemporaryBeside(const std::filesystem::path &target, Kind kind, const std::string &displayName,
                    std::optional<std::filesystem::perms> permissions = std::nullopt);
    ~TemporaryBeside();  // removes whatever is still there
    TemporaryBeside(const TemporaryBeside &) = delete;
    TemporaryBeside &operator=(const TemporaryBeside &) = delete;

    // The file to rename over the target: the temporary file, or the name inside the private folder.
    const std::filesystem::path &file() const { return file_; }
    // The temporary file's descriptor as made (once; the caller closes it). -1 for a folder.
    int takeDescriptor();
    // Renames file() over `target` and cleans up; throws ToolError naming `displayName`.
    void renameOver(const std::filesystem::path &target, const std::string &displayName);

private:
    std::optional<std::filesystem::perms> permissions_;  // still to give, by name
    std::filesystem::path folder_;  // the private folder; empty for a file
    std::filesystem::path file_;
    int descriptor_ = -1;
    int fileSlot_ = -1;  // signal-cleanup registrations
    int folderSlot_ = -1;
    bool renamed_ = false;
};

}  // namespace psdtool
