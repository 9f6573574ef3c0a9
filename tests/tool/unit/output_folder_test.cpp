// The folder `layers` fills: taken when new, empty or holding its earlier
// output; a link, FIFO, device or folder at one of its names refused naming
// it, before anything is written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "files/output_folder.h"
#include "report/tool_error.h"
#include "temp_files.h"

namespace psdtool {
namespace {

namespace fs = std::filesystem;
using tooltest::TempDir;
using tooltest::writeFile;

TEST(OutputFolder, TakesOnlyANewEmptyOrEarlierFolderWithNothingButFilesAtItsNames) {
    // The names the caller is about to write. A link, FIFO or folder is looked for at these, while
    // another file such as thesis.tex matters only when the folder is not recognised as earlier
    // output.
    const std::vector<std::string> names = {"composite.png", "manifest.json", "layer-000.png"};
    const struct {
        const char *name;
        std::function<void(const TempDir &)> setUp;  // fills dir.path("out")
        bool earlier;                                // what the caller recognises
        std::string says;                            // empty: taken
    } cases[] = {
        {"a new folder, parents too", [](const TempDir &) {}, false, ""},
        {"an empty folder", [](const TempDir &d) { fs::create_directory(d.path("out")); }, false, ""},
        {"an earlier output", [](const TempDir &d) {
             fs::create_directory(d.path("out"));
             writeFile(d.path("out/manifest.json"), std::string("{}"));
             writeFile(d.path("out/layer-000.png"), std::string("old"));
         }, true, ""},
        {"a folder of other work", [](const TempDir &d) {
             fs::create_directory(d.path("out"));
             writeFile(d.path("out/thesis.tex"), std::string("mine"));
         }, false, "out: holds other files and no earlier output"},
        {"a link at a name", [](const TempDir &d) {
             fs::create_directory(d.path("out"));
             // The target is relative to the link's own folder, so it means "victim" beside "out".
             // It is never created, which lets the check at the end show that nothing was written
             // through the link.
             fs::create_symlink("../victim", d.path("out/layer-000.png"));
         }, true, "out/layer-000.png: is a symbolic link, not a file psdtool may replace"},
        {"a dangling link at the manifest", [](const TempDir &d) {
             fs::create_directory(d.path("out"));
             fs::create_symlink("../created", d.path("out/manifest.json"));
         }, true, "out/manifest.json: is a symbolic link"},
        {"a FIFO at a name", [](const TempDir &d) {
             fs::create_directory(d.path("out"));
             // Opening a FIFO for writing normally waits for a reader, so the refusal has to come
             // from looking at its type; trying to open it could hang the test.
             mkfifo(d.path("out/composite.png").c_str(), 0600);
         }, true, "out/composite.png: is a FIFO"},
        {"a folder at a name", [](const TempDir &d) {
             fs::create_directories(d.path("out/layer-000.png"));
         }, true, "out/layer-000.png: is a folder"},
        {"a file at the folder's name", [](const TempDir &d) { writeFile(d.path("out"), std::string("x")); }, true,
         "out: is not a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so nothing one setUp makes is seen by the next.
        TempDir dir;
        c.setUp(dir);
        // The std::string makes this compare text and not pointers. In that case neither "new" nor
        // "new/out" exists, so both have to be made.
        const fs::path out = c.name == std::string("a new folder, parents too") ? dir.path("new/out") : dir.path("out");
        // Counts the entries before the call. symlink_status does not follow links, and a missing
        // path or a plain file at "out" counts as 0, since neither can be listed.
        const auto before = fs::exists(fs::symlink_status(out)) && fs::is_directory(fs::symlink_status(out))
                                ? std::distance(fs::directory_iterator(out), fs::directory_iterator())
                                : 0;
        std::string refusal;
        try {
            // The callback answers from the table without looking at the folder, so the test needs
            // no real manifest. The empty folder is taken even though the answer there is false.
            prepareOutputFolder(out, names, [&](const fs::path &) { return c.earlier; });
        } catch (const ToolError &error) {
            refusal = error.what();
        }
        if (c.says.empty()) {
            EXPECT_EQ(refusal, "");
            EXPECT_TRUE(fs::is_directory(out));
        } else {
            EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
        }
        if (fs::is_directory(fs::symlink_status(out))) {
            // Taken or refused, the folder keeps its number of entries: the earlier output still
            // has its 2 files and a new folder has none. Clearing out old files is therefore not
            // part of this call.
            EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), before);
        }
        // Asked without following links, so even a dangling link at this name would count as
        // something created.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path("victim"))));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path("created"))));
    }
}

TEST(OutputFolder, ADeviceAtANameIsRefused) {
    // Skipping leaves the test at once, so the device checks run only as root.
    if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    TempDir dir;
    fs::create_directory(dir.path("out"));
    ASSERT_EQ(mknod(dir.path("out/layer-000.png").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);  // like /dev/null
    try {
        // The folder is declared earlier output, so the device at the name is the only reason left
        // to refuse it.
        prepareOutputFolder(dir.path("out"), {"layer-000.png"}, [](const fs::path &) { return true; });
        ADD_FAILURE() << "taken";
    } catch (const ToolError &error) {
        EXPECT_NE(std::string(error.what()).find("layer-000.png: is a character device"), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace psdtool
