// Names a manifest lists, resolved from its folder: what stays inside is
// taken, what leads out (or is no regular file) is refused naming the field.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "files/confined_path.h"
#include "report/tool_error.h"
#include "temp_files.h"

namespace psdtool {
namespace {

namespace fs = std::filesystem;
using tooltest::TempDir;
using tooltest::writeFile;

struct Outcome {
    std::string file;   // what resolve gave, or empty
    std::string error;  // what it threw, or empty
};

// Turns both ways resolve can end into one value, so the table can compare them. An exception
// other than ToolError is not caught and fails the test. The manifest itself is not written: only
// its folder exists.
Outcome resolveIn(const TempDir &dir, const std::string &entry, bool allowOutside) {
    try {
        return {ConfinedFolder(dir.path("bundle/manifest.json"), allowOutside).resolve(entry, "layers[3].file"), ""};
    } catch (const ToolError &error) {
        return {"", error.what()};
    }
}

TEST(ConfinedFolder, TakesRegularFilesInsideAndRefusesTheRestNamingTheField) {
    TempDir dir;
    fs::create_directories(dir.path("bundle/sub"));
    writeFile(dir.path("bundle/a.png"), std::string("a"));
    // A lone dash is expected to resolve like any other file name.
    writeFile(dir.path("bundle/-"), std::string("dash"));
    writeFile(dir.path("secret.png"), std::string("s"));
    // A link's target is read from the link's own folder, so this one leads to secret.png above
    // bundle, while in-link.png stays inside.
    fs::create_symlink("../secret.png", dir.path("bundle/out-link.png"));
    fs::create_symlink("sub/../a.png", dir.path("bundle/in-link.png"));
    // Points at the parent folder, so "up/secret.png" leads out although the entry has no ".." in
    // it.
    fs::create_symlink("..", dir.path("bundle/up"));
    // Opening a FIFO to read normally blocks until a writer comes, so code that opened it before
    // checking its kind would hang here.
    ASSERT_EQ(mkfifo(dir.path("bundle/pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.path("pipe-outside.png").c_str(), 0600), 0);
    // The expected paths are canonical, since the temporary directory may itself be reached
    // through a link.
    const std::string a = fs::canonical(dir.path("bundle/a.png")).string();
    const std::string secret = fs::canonical(dir.path("secret.png")).string();

    const struct {
        std::string entry;
        bool allowOutside;
        std::string file;  // expected result, or empty when refused
        std::string says;  // part of the refusal
    } cases[] = {
        {"a.png", false, a, ""},
        {"sub/../a.png", false, a, ""},
        {"in-link.png", false, a, ""},
        {"-", false, fs::canonical(dir.path("bundle/-")).string(), ""},
        {"../secret.png", false, "", "leads out of the manifest's folder"},
        {"sub/../../secret.png", false, "", "leads out of the manifest's folder"},
        {secret, false, "", "is an absolute path"},
        {"out-link.png", false, "", "through a link"},
        {"up/secret.png", false, "", "through a link"},
        {"pipe.png", false, "", "is a FIFO, not a regular file"},
        {"sub", false, "", "is a folder, not a regular file"},
        {".", false, "", "leads out of the manifest's folder"},
        {"absent.png", false, "", "absent.png: cannot open file"},
        {"../secret.png", true, secret, ""},
        {secret, true, secret, ""},
        {"out-link.png", true, secret, ""},
        {"../pipe-outside.png", true, "", "is a FIFO, not a regular file"},
        {"/dev/null", true, "", "is a character device, not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry + (c.allowOutside ? " (outside allowed)" : ""));
        const Outcome got = resolveIn(dir, c.entry, c.allowOutside);
        EXPECT_EQ(got.file, c.file) << got.error;
        // Refusals must give their reason and also name the manifest, the field and the entry as
        // written. The absent file is excepted from the second check, as its message starts with
        // the file instead.
        if (c.file.empty()) {
            EXPECT_NE(got.error.find(c.says), std::string::npos) << got.error;
            if (c.says.find("cannot open") == std::string::npos) {
                EXPECT_NE(got.error.find("manifest.json: layers[3].file \"" + c.entry + "\""), std::string::npos)
                    << got.error;
            }
        }
    }
}

}  // namespace
}  // namespace psdtool
