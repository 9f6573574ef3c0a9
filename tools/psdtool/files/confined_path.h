// Names a file lists (a manifest's `file` and `composite`), seen from the
// folder that file is in: by default they must stay inside it, so that a
// manifest someone else wrote cannot make psdtool read anything else.
#pragma once

#include <filesystem>
#include <string>

namespace psdtool {

class ConfinedFolder {
public:
    // `listing`: the file whose folder the names are seen from (a manifest).
    // `allowOutside`: absolute names and names leading out of the folder are taken too.
    ConfinedFolder(const std::string &listing, bool allowOutside);

    // The regular file `entry` names, links resolved, to open. "-" is a file
    // of that name. Throws ToolError naming the listing and `field` (for
    // example "layers[2].file") when the name is absolute or leads out of the
    // folder (unless allowed), is missing, or is not a regular file.
    std::string resolve(const std::string &entry, const std::string &field) const;

private:
    std::string listing_;
    std::filesystem::path folder_;  // as written, for lexical checks
    bool allowOutside_;
};

}  // namespace psdtool
