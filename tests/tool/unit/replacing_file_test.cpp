// ReplacingFile's temporaries: written through the descriptor that made them,
// never through a name someone could have swapped; a private folder for a
// writer that opens by name; names psdtool made up never followed; typed links
// in shared folders judged as the kernel would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "files/replacing_file.h"
#include "report/tool_error.h"
#include "temp_files.h"

namespace psdtool {
namespace {

namespace fs = std::filesystem;
using tooltest::readFile;
using tooltest::TempDir;
using tooltest::writeFile;

// Finds the temporary by listing the folder, since the tests are not told its name. The comparison
// with 0 makes rfind a test for names that start with the prefix. With no such entry the result is
// an empty string, which the caller has to rule out before it removes anything.
std::string temporaryIn(const TempDir &dir) {
    for (const std::string &name : dir.entries())
        if (name.rfind(".psdtool-", 0) == 0) return dir.path(name);
    return "";
}

// An ASSERT in a helper returns from the helper alone, so after a null stream the calling test
// still runs its own checks.
void writeAndClose(std::FILE *stream, const std::string &bytes) {
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
    // Buffered bytes may reach the file only at the close, so a write error can show up here even
    // after fwrite took everything.
    EXPECT_EQ(std::fclose(stream), 0);
}

TEST(ReplacingFile, ATemporarySwappedForALinkNeverReachesTheLinksTarget) {
    TempDir dir;
    writeFile(dir.path("victim"), std::string("precious"));
    {
        ReplacingFile replacing(dir.path("out.png"));
        const std::string temporary = temporaryIn(dir);
        ASSERT_FALSE(temporary.empty());
        // On POSIX a removed file lives on while a descriptor is open. The bytes written below go
        // to that nameless file, and the link now holding its old name plays no part.
        fs::remove(temporary);
        fs::create_symlink(dir.path("victim"), temporary);
        writeAndClose(replacing.takeStream(), "written");
    }
    EXPECT_EQ(readFile(dir.path("victim")), "precious");
    // Nothing was committed, so out.png must not exist, and the planted link must be gone as well
    // once the object is destroyed.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"victim"});
}

TEST(ReplacingFile, AWriterByNameGetsAPrivateFolderBesideTheTarget) {
    TempDir dir;
    writeFile(dir.path("out.psd"), std::string("old"));
    // A mode unlike the private folder's 0700, so the check at the end shows that the replaced
    // file's own permissions were carried over to the new one.
    chmod(dir.path("out.psd").c_str(), 0640);
    ReplacingFile replacing(dir.path("out.psd"), OutputName::Typed, ReplacingFile::Writer::ByName);
    const fs::path name = replacing.temporaryName();
    struct stat folder {};
    // lstat rather than stat: a link to a directory would fail the S_ISDIR check instead of
    // passing for one.
    ASSERT_EQ(lstat(name.parent_path().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(name.parent_path().parent_path(), fs::path(dir.path("")).parent_path());
    writeFile(name.string(), std::string("new"));
    replacing.commit();
    EXPECT_EQ(readFile(dir.path("out.psd")), "new");
    struct stat out {};
    ASSERT_EQ(stat(dir.path("out.psd").c_str(), &out), 0);
    EXPECT_EQ(out.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.psd"});
}

TEST(ReplacingFile, AMadeUpNameIsNeverFollowedATypedOneIs) {
    TempDir dir;
    fs::create_directory(dir.path("elsewhere"));
    // The link is relative to its own folder and its target does not exist yet, so a plain
    // exists() on it would say no.
    fs::create_symlink("elsewhere/target.png", dir.path("link.png"));
    try {
        ReplacingFile refused(dir.path("link.png"), OutputName::MadeUp);
        ADD_FAILURE() << "a made-up name was followed";
    } catch (const ToolError &error) {
        EXPECT_NE(std::string(error.what()).find("link.png: is a symbolic link"), std::string::npos) << error.what();
    }
    // The refusal has to come before anything is created at the far end of the link.
    EXPECT_TRUE(fs::is_empty(dir.path("elsewhere")));

    ReplacingFile typed(dir.path("link.png"));
    writeAndClose(typed.takeStream(), "through");
    typed.commit();
    EXPECT_EQ(readFile(dir.path("elsewhere/target.png")), "through");
    // The commit replaced the link's target and left the link itself in place.
    EXPECT_TRUE(fs::is_symlink(dir.path("link.png")));
}

TEST(ReplacingFile, ATypedLinkPlantedInASharedFolderByAStrangerIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
    TempDir dir;
    const std::string shared = dir.path("shared");
    fs::create_directory(shared);
    // A mode given at creation is cut down by the umask; chmod sets all of 01777, sticky bit
    // included.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    writeFile(dir.path("victim.png"), std::string("precious"));
    fs::create_symlink(dir.path("victim.png"), shared + "/stranger.png");
    fs::create_symlink(dir.path("victim.png"), shared + "/mine.png");
    // lchown changes the link's owner and leaves victim.png alone. The new owner is neither root,
    // who follows the link, nor the folder's owner, who is root too.
    ASSERT_EQ(lchown((shared + "/stranger.png").c_str(), 65534, 65534), 0);
    try {
        ReplacingFile refused(shared + "/stranger.png");
        ADD_FAILURE() << "a stranger's link was followed";
    } catch (const ToolError &error) {
        EXPECT_NE(std::string(error.what()).find("the link " + shared + "/stranger.png is in a shared folder"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(readFile(dir.path("victim.png")), "precious");

    // This link was made by the user now following it, so the same folder and target are accepted.
    ReplacingFile own(shared + "/mine.png");
    writeAndClose(own.takeStream(), "mine");
    own.commit();
    EXPECT_EQ(readFile(dir.path("victim.png")), "mine");
}

}  // namespace
}  // namespace psdtool
