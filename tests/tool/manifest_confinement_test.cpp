// `create --manifest` with manifests someone else wrote: names confined to the
// manifest's folder unless --allow-outside, never a FIFO or device, "-" never
// standard input; numbers that would wrap and oversized manifests refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tool_runner.h"

namespace tooltest {
namespace {

namespace fs = std::filesystem;

// A 4 x 3 greymap with its 12 samples, valid on its own, so a refusal must come from the name and
// not from the image.
const std::string kGrey4x3 = std::string("P5\n4 3\n255\n") + std::string(12, '\x40');

TEST(ManifestConfinement, NamesOutsideTheFolderOrNotRegularFilesAreRefusedNamingTheEntry) {
    TempDir dir;
    // The manifest lives in bundle, which is therefore the folder that names are confined to; the
    // secret image sits one level above it.
    fs::create_directories(dir.path("bundle"));
    writeFile(dir.path("secret-outside.pgm"), kGrey4x3);
    writeFile(dir.path("bundle/a.pgm"), kGrey4x3);
    // The target is relative to the link's own folder, so it leads from bundle to the image above.
    // The name itself looks harmless; only following the link shows where it goes.
    fs::create_symlink("../secret-outside.pgm", dir.path("bundle/inside-looking.pgm"));
    // Nothing ever writes to this FIFO, so a plain open for reading would block and hang the test.
    // The tool has to look at the file type first.
    ASSERT_EQ(mkfifo(dir.path("bundle/pipe.pgm").c_str(), 0600), 0);
    const std::string secret = dir.path("secret-outside.pgm");
    const auto layer = [](const std::string &file) {
        return nlohmann::json{{"width", 4}, {"height", 3}, {"layers", {{{"file", file}, {"left", 0}, {"top", 0}}}}};
    };
    const struct {
        const char *name;
        nlohmann::json manifest;
        // The FIFO and the device set this too, to show that --allow-outside lifts the folder rule
        // but not the demand for a regular file.
        bool allowOutside;
        std::string says;  // empty: saved
    } cases[] = {
        {"a name climbing out (the review's manifest)", layer("../secret-outside.pgm"), false,
         "layers[0].file \"../secret-outside.pgm\" leads out of the manifest's folder"},
        {"an absolute name", layer(secret), false, "layers[0].file \"" + secret + "\" is an absolute path"},
        {"an absolute composite", {{"composite", secret}, {"layers", nlohmann::json::array()}}, false,
         "composite \"" + secret + "\" is an absolute path"},
        {"a link inside leading out", layer("inside-looking.pgm"), false, "out of the manifest's folder through a link"},
        {"a FIFO", layer("pipe.pgm"), true, "layers[0].file \"pipe.pgm\" is a FIFO, not a regular file"},
        {"a device, outside allowed", layer("/dev/zero"), true, "is a character device, not a regular file"},
        {"\"-\", with an image on standard input", layer("-"), false, "bundle/-: cannot open file"},
        {"a name inside", layer("a.pgm"), false, ""},
        {"a name climbing out, allowed", layer("../secret-outside.pgm"), true, ""},
        {"an absolute name, allowed", layer(secret), true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path("bundle/manifest.json"), c.manifest.dump());
        // Some cases save a file, so it is removed before each run; otherwise the checks below
        // could see the output of an earlier case.
        fs::remove(dir.path("out.psd"));
        std::vector<std::string> args = {"create", dir.path("out.psd"), "--manifest", dir.path("bundle/manifest.json")};
        if (c.allowOutside) args.push_back("--allow-outside");
        // A valid image is offered on standard input, so if "-" were read as standard input the
        // run would succeed instead of failing to open bundle/-.
        const ToolRun run = runTool(args, dir.path("bundle/a.pgm"));
        if (c.says.empty()) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_TRUE(fs::exists(dir.path("out.psd")));
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(dir.path("out.psd")));
        }
    }
}

TEST(ManifestConfinement, WrappingNumbersAndOversizedManifestsAreRefused) {
    TempDir dir;
    writeFile(dir.path("a.pgm"), kGrey4x3);
    // Built as text, about 14 MB at 14 characters an entry. The first entry has no comma before
    // it, which keeps the JSON valid, so the layer count is the only thing to object to.
    std::string manyNulls = R"({"width":10,"height":10,"layers":[)";
    for (int i = 0; i < 1000000; ++i) manyNulls += i == 0 ? R"({"file":null})" : R"(,{"file":null})";
    manyNulls += "]}";
    // The manifests are raw strings to control exactly what the tool parses. Narrowed to 32 bits,
    // 2^64 - 1 would become -1, a plausible position, so the message must quote the number as
    // written.
    const struct {
        const char *name;
        std::string manifest;
        const char *says;
    } cases[] = {
        {"left 2^64 - 1 (the review's manifest)", R"({"layers": [{"file": "a.pgm", "left": 18446744073709551615, "top": 0}]})",
         "layers[0].left 18446744073709551615 is outside -2147483648 .. 2147483647"},
        {"a million empty layers", manyNulls, "bad manifest: more than 32767 layers"},
        {"nested a hundred thousand deep",
         R"({"layers": [], "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "bad manifest: nested deeper than 64 levels"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path("manifest.json"), c.manifest);
        const ToolRun run = runTool({"create", dir.path("out.psd"), "--manifest", dir.path("manifest.json")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // No case saves anything, so out.psd needs no removal between runs.
        EXPECT_FALSE(fs::exists(dir.path("out.psd")));
    }
}

}  // namespace
}  // namespace tooltest
