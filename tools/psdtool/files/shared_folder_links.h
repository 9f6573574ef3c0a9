// The rule the kernel applies to symbolic links in shared folders (Linux's
// protected_symlinks), applied by psdtool itself where it follows a link in
// user space, so that a link someone else planted in /tmp is not followed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace psdtool {

struct LinkOwnership {
    uint32_t linkOwner = 0;    // the link's own owner (lstat)
    uint32_t folderOwner = 0;  // the owner of the folder holding it
    uint32_t folderMode = 0;   // that folder's mode bits (S_ISVTX, S_IWOTH among them)
};

// A link in a sticky, world-writable folder may be followed only by its owner
// or when it belongs to the folder's owner.
bool mayFollowLink(const LinkOwnership &link, uint32_t follower);

// Why the link at `link` must not be followed by this process, or nothing when
// it may be (always nothing where the system has no such folders).
std::optional<std::string> sharedFolderLinkRefusal(const std::filesystem::path &link);

}  // namespace psdtool
