// Outputs never written through names someone else planted: `layers` refuses
// a link, FIFO or folder at any name it would write (before writing anything)
// and a folder holding other work; a typed OUT still follows its link, but not
// a stranger's link in a shared folder; the save's private folder goes on a
// signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "fixtures.h"
#include "signal_run.h"
#include "support/psd_writer.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

namespace fs = std::filesystem;
using psdtest::TempFile;

// Counts newlines, so a last line without one is not counted; a result of 1 for an error message
// also shows that it ends its line.
size_t lineCount(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The folder an archive or another user could leave: links out of it, a
// dangling link, a FIFO, a folder, at names `layers` writes.
TEST(PlantedNames, LayersRefusesEveryPlantedNameBeforeWritingAnything) {
    // Each case plants one thing in `out`, runs `layers`, and compares the folder's names before
    // and after. Because nothing may be added, even a bad name that comes late in the output has
    // to be found before the first file is written.
    const TempFile psd(psdtest::buildPsd(threeLayerSpec()));
    const struct {
        const char *name;
        std::function<void(const TempDir &)> plant;
        const char *says;
    } cases[] = {
        {"a link to a file outside", [](const TempDir &d) {
             // The target is resolved from `out`, where the link lies, so it leads one folder up
             // and into `victim`.
             fs::create_symlink("../victim/notes.txt", d.path("out/layer-000.png"));
         }, "out/layer-000.png: is a symbolic link"},
        {"a dangling link at the manifest", [](const TempDir &d) {
             fs::create_symlink("../victim/created-by-psdtool", d.path("out/manifest.json"));
         }, "out/manifest.json: is a symbolic link"},
        {"a FIFO at the last layer's name", [](const TempDir &d) {
             // If names were checked only as they were reached, layer-000.png and layer-001.png
             // would already be in the folder when this one was refused.
             ASSERT_EQ(mkfifo(d.path("out/layer-002.png").c_str(), 0600), 0);
         }, "out/layer-002.png: is a FIFO"},
        {"a folder at the composite's name", [](const TempDir &d) {
             fs::create_directory(d.path("out/composite.png"));
         }, "out/composite.png: is a folder"},
        {"other work in the folder", [](const TempDir &d) {
             // This is not a name `layers` writes; the folder is refused for what it holds, not
             // for a clash.
             writeFile(d.path("out/thesis.tex"), std::string("mine"));
         }, "holds other files and no earlier output"},
        {"a manifest not ours", [](const TempDir &d) {
             // A file called manifest.json does not by itself make the folder an earlier output:
             // its content has to fit too.
             writeFile(d.path("out/manifest.json"), std::string("{\"name\": \"someone else's\"}"));
         }, "holds other files and no earlier output"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir.path("out"));
        fs::create_directories(dir.path("victim"));
        writeFile(dir.path("victim/notes.txt"), std::string("precious"));
        c.plant(dir);
        std::vector<std::string> before;
        // Listing gives the names without opening the entries, so the planted FIFO cannot block it
        // and the links are not followed.
        for (const auto &entry : fs::directory_iterator(dir.path("out"))) before.push_back(entry.path().filename());
        const ToolRun run = runTool({"layers", psd.path(), dir.path("out")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // One line means one reason, with no second message from a later step.
        EXPECT_EQ(lineCount(run.err), 1u) << run.err;
        EXPECT_EQ(run.out, "");
        std::vector<std::string> after;
        for (const auto &entry : fs::directory_iterator(dir.path("out"))) after.push_back(entry.path().filename());
        EXPECT_EQ(after, before);
        EXPECT_EQ(readFile(dir.path("victim/notes.txt")), "precious");
        // Writing through the dangling link would have created this file.
        EXPECT_FALSE(fs::exists(dir.path("victim/created-by-psdtool")));
    }
}

// The counterpart of the refusal for other work: once a manifest from an earlier run is there, a
// user's file beside it no longer stops `layers`, and that file is kept. The first run also has to
// create `out` itself.
TEST(PlantedNames, LayersRefillsItsOwnEarlierOutput) {
    const TempFile psd(psdtest::buildPsd(threeLayerSpec()));
    TempDir dir;
    ASSERT_EQ(runTool({"layers", psd.path(), dir.path("out")}).exitCode, 0);
    const std::string manifest = readFile(dir.path("out/manifest.json"));
    writeFile(dir.path("out/notes.txt"), std::string("the user's"));
    const ToolRun again = runTool({"layers", psd.path(), dir.path("out")});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // Holds only while the manifest contains nothing that varies between runs, such as a time.
    EXPECT_EQ(readFile(dir.path("out/manifest.json")), manifest);
    EXPECT_EQ(readFile(dir.path("out/notes.txt")), "the user's");
}

TEST(PlantedNames, ASignalDuringASaveRemovesItsPrivateFolder) {
    // Both signals share this folder, so the second round also relies on the first having left
    // nothing but big.pgm.
    TempDir dir;
    constexpr int side = 6000;
    std::string pgm = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
    // Adds 36,000,000 sample bytes after the 17-byte header "P5\n6000 6000\n255\n". The loop below
    // starts at that offset, so the header stays intact, and fills the samples with scrambled
    // values that compress badly and keep the save running.
    pgm.resize(pgm.size() + static_cast<size_t>(side) * side);
    for (size_t i = pgm.size() - static_cast<size_t>(side) * side; i < pgm.size(); ++i)
        pgm[i] = static_cast<char>((i * 2654435761u) >> 13);
    writeFile(dir.path("big.pgm"), pgm);
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        const Interrupted run = interruptWhileWriting({"create", dir.path("out.psd"), dir.path("big.pgm")}, dir, signalNumber);
        EXPECT_TRUE(run.sawTemporary);
        EXPECT_EQ(run.exitCode, 128 + signalNumber);
        // Neither the private folder nor a partial out.psd may remain; only the input does.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"big.pgm"});
    }
}

TEST(PlantedNames, AStrangersLinkInASharedFolderIsNotFollowedForATypedName) {
    // Giving a link to another owner takes root, so other users skip the test instead of failing
    // in the lchown below.
    if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make (see the unit test on stat data)";
    const TempFile psd(psdtest::buildPsd(threeLayerSpec()));
    TempDir dir;
    const std::string shared = dir.path("tmp");
    fs::create_directory(shared);
    // The sticky bit with write access for everyone makes the folder shared in the way /tmp is. It
    // takes a chmod because the mode given by create_directory is subject to the umask.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    writeFile(dir.path("victim.png"), std::string("precious"));
    // A complete 1 x 1 grey image whose only sample is 5.
    writeFile(dir.path("one.pgm"), std::string("P5\n1 1\n255\n\x05"));
    for (const char *name : {"stranger.png", "stranger.psd", "mine.png"})
        fs::create_symlink(dir.path("victim.png"), shared + "/" + name);
    // lchown changes the link itself; chown would follow it and give away victim.png. The third
    // link, mine.png, keeps the caller as its owner.
    for (const char *name : {"stranger.png", "stranger.psd"})
        ASSERT_EQ(lchown((shared + "/" + name).c_str(), 65534, 65534), 0);

    for (const std::vector<std::string> &args : {std::vector<std::string>{"export", psd.path(), shared + "/stranger.png"},
                                                 std::vector<std::string>{"create", shared + "/stranger.psd", dir.path("one.pgm")}}) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        // OUT is the second operand of `export` (args[2]) but the first of `create` (args[1]).
        EXPECT_NE(run.err.find("the link " + args[args[0] == "export" ? 2 : 1] + " is in a shared folder"),
                  std::string::npos)
            << run.err;
    }
    // Has to come before the next export, which overwrites this same file on purpose through
    // mine.png.
    EXPECT_EQ(readFile(dir.path("victim.png")), "precious");
    EXPECT_EQ(runTool({"export", psd.path(), shared + "/mine.png"}).exitCode, 0);
    // Skips the signature's first byte, 0x89, to compare the three letters after it.
    EXPECT_EQ(readFile(dir.path("victim.png")).substr(1, 3), "PNG");
    EXPECT_TRUE(fs::is_symlink(shared + "/mine.png"));
}

}  // namespace
}  // namespace tooltest
