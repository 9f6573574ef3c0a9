// Output that appears under its name only when complete. A regular file (or a
// name not taken yet) is replaced: work goes to a temporary file made
// exclusively beside it, which commit() renames over it, keeping the old
// file's permission bits; until then the target is untouched, and an
// uncommitted temporary is removed, on a signal too. Any other existing file
// (a device, FIFO or socket) is written in place. A symbolic link is followed:
// its target is replaced and the link stays.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace psdtool {

class ReplacingFile {
public:
    // `keepOpen`: the temporary stays open for takeStream; otherwise it is
    // closed at once, for a writer that opens it by name.
    explicit ReplacingFile(const std::string &target, bool keepOpen = false);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // The name to write to: the (empty) temporary file, or the target itself
    // when it is written in place.
    std::string temporaryName() const;
    bool inPlace() const { return temporary_.empty(); }
    // The temporary file as made, opened for writing (once; the caller closes
    // it), so no one can put anything else under its name first; null in place.
    std::FILE *takeStream();
    // Renames the temporary over the target; throws ToolError when that fails.
    void commit();

private:
    std::string displayName_;
    std::filesystem::path target_;     // the file to replace, symbolic links followed
    std::filesystem::path temporary_;  // empty when writing in place
    std::optional<std::filesystem::perms> keptPermissions_;
    int signalSlot_ = -1;
    int descriptor_ = -1;  // the temporary as made, until takeStream
    bool committed_ = false;
};

}  // namespace psdtool
