// The shared-folder rule psdtool applies to links it follows itself, decided
// on the facts stat gives.
#include <gtest/gtest.h>

#include "files/shared_folder_links.h"

namespace psdtool {
namespace {

TEST(SharedFolderLinks, OnlyALinkOfNeitherTheFollowerNorTheFolderOwnerInAStickyWorldWritableFolderIsRefused) {
    // Three different ids, so two owners match only in the cases that mean them to.
    constexpr uint32_t you = 1000, folderOwner = 0, stranger = 1001;
    // Each case gives the link's owner, the folder's owner and the folder's mode. In 041777 the 04
    // marks a directory, 1 is the sticky bit and 777 lets everyone write. The first case is the
    // refused one; the others each change an owner or take away permission bits, and that is
    // enough to allow the link.
    const struct {
        const char *name;
        LinkOwnership link;
        bool followed;
    } cases[] = {
        {"a stranger's link in /tmp", {stranger, folderOwner, 041777}, false},
        {"your own link in /tmp", {you, folderOwner, 041777}, true},
        {"the folder owner's link in /tmp", {folderOwner, folderOwner, 041777}, true},
        {"a stranger's link in a sticky folder others cannot write", {stranger, folderOwner, 041775}, true},
        {"a stranger's link in a world-writable folder without the sticky bit", {stranger, folderOwner, 040777}, true},
        {"a stranger's link in an ordinary folder", {stranger, folderOwner, 040755}, true},
        {"a stranger's link in a sticky shared folder the stranger owns", {stranger, stranger, 041777}, true},
    };
    for (const auto &c : cases) EXPECT_EQ(mayFollowLink(c.link, you), c.followed) << c.name;
}

}  // namespace
}  // namespace psdtool
