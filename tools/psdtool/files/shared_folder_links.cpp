/*
 * Splits the link rule into a pure decision on numbers, mayFollowLink, and a wrapper that gathers
 * those numbers from the file system and words the refusal. On Windows the wrapper never refuses.
 */
#include "files/shared_folder_links.h"

#include "files/utf8_path.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace psdtool {

namespace {

constexpr uint32_t kSticky = 01000;
constexpr uint32_t kOthersMayWrite = 0002;

}  // namespace

// With folder mode 01777 owned by 0, a link owned by 1000 is refused to follower 1001 but allowed
// to 1000; with mode 0755 the folder is not shared and the owners do not matter.
bool mayFollowLink(const LinkOwnership &link, uint32_t follower) {
    const bool shared = (link.folderMode & kSticky) != 0 && (link.folderMode & kOthersMayWrite) != 0;
    return !shared || link.linkOwner == follower || link.linkOwner == link.folderOwner;
}

std::optional<std::string> sharedFolderLinkRefusal([[maybe_unused]] const std::filesystem::path &link) {
#if defined(_WIN32)
    return std::nullopt;
#else
    struct stat own {};
    struct stat folder {};
    // A bare name such as "out.png" has no parent path; its folder is the current one.
    const std::filesystem::path parent = link.has_parent_path() ? link.parent_path() : std::filesystem::path(".");
    // Facts that cannot be read leave the decision to the open that follows.
    if (::lstat(link.c_str(), &own) != 0 || ::stat(parent.c_str(), &folder) != 0) return std::nullopt;
    const LinkOwnership facts{static_cast<uint32_t>(own.st_uid), static_cast<uint32_t>(folder.st_uid),
                              static_cast<uint32_t>(folder.st_mode)};
    if (mayFollowLink(facts, static_cast<uint32_t>(::geteuid()))) return std::nullopt;
    return "the link " + utf8Name(link) + " is in a shared folder (sticky, writable by all) and belongs to neither you "
           "nor the folder's owner: not followed";
#endif
}

}  // namespace psdtool
