// The command line: help, version, usage errors, and `info` in text and JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

using psdtest::PsdSpec;
using psdtest::TempFile;

// The lists name only what a user has to find, so other help text can change freely. An option
// missing from the help fails here even if the parser still accepts it.
TEST(Cli, HelpAndVersionSucceed) {
    const ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *word : {"info", "export", "create", "--max-allocation", "--max-memory"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // This option must stay out of the general help, so adding it to the printed list breaks the
    // test.
    EXPECT_EQ(help.out.find("--check-ledger"), std::string::npos);

    const ToolRun subHelp = runTool({"export", "--help"});
    EXPECT_EQ(subHelp.exitCode, 0);
    EXPECT_NE(subHelp.out.find("--format"), std::string::npos);

    const ToolRun version = runTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // check. Text in front of the name gives npos, not 0.
    EXPECT_EQ(version.out.rfind("psdtool ", 0), 0u) << version.out;
}

// Status 2 is kept for a command line that makes no sense, while status 1 means the command was
// understood but failed, as in MissingFileSaysSo. A script can tell the two apart by the number
// alone.
TEST(Cli, UsageErrorsExitTwo) {
    // The rows run from no command at all, through an unknown command and missing operands, to bad
    // option values, two options that exclude each other and an unknown option. This test creates
    // none of the named files, so exit 2 also shows that the arguments decide the result before a
    // missing file can turn it into 1.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"info"},
        {"export", "a.psd"},
        {"create", "out.psd"},
        {"create", "out.psd", "in.png", "--bpp", "16"},
        {"create", "out.psd", "in.png", "--dpi", "0"},
        {"export", "a.psd", "b.png", "--format", "gif"},
        {"info", "a.psd", "--layer", "99999999999"},  // a number, but no index (other text is a name)
        {"info", "a.psd", "--layer", "1", "--layers"},
        {"info", "a.psd", "--max-memory", "-5"},
        {"info", "a.psd", "--bogus"},
    };
    for (const auto &args : cases) {
        const ToolRun run = runTool(args);
        std::string line;
        // The arguments are joined only to label a failure. For the first row the label is empty,
        // because that row passes no arguments.
        for (const auto &a : args) line += a + " ";
        EXPECT_EQ(run.exitCode, 2) << line << "\n" << run.err;
        EXPECT_FALSE(run.err.empty()) << line;
    }
}

TEST(Cli, MissingFileSaysSo) {
    TempDir dir;
    const std::string missing = dir.path("no-such.psd");
    // The missing path is the input in all three commands. For create that is the last argument,
    // since its output comes first.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"info", missing}, {"export", missing, dir.path("x.png")}, {"create", dir.path("x.psd"), missing}}) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_NE(run.err.find(missing), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("cannot open"), std::string::npos) << run.err;
        // One newline means one line of message: the cause is told once, with no usage text after
        // it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // Neither export nor create may leave an output or a temporary file behind when the input
    // cannot be opened.
    EXPECT_TRUE(dir.entries().empty());

    const ToolRun folder = runTool({"info", dir.path("")});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_NE(folder.err.find("cannot open file: it is a folder"), std::string::npos) << folder.err;

    // With --json a failure still prints a parseable object on standard output, so a caller reads
    // the status there, while the exit code stays 1 as in text mode.
    const ToolRun json = runTool({"info", missing, "--json"});
    EXPECT_EQ(json.exitCode, 1);
    const auto out = nlohmann::json::parse(json.out);
    EXPECT_EQ(out["status"], "FLT_OPEN_FAILED");
    EXPECT_EQ(out["code"], -10);
}

// The base document that the info tests copy and then change in one or two fields. Its odd width
// makes a 24-bit row end off a four-byte boundary, so the row padding shows up in the expected
// memory size. Changing a number here changes the expectations of several tests below.
PsdSpec describedSpec() {
    PsdSpec spec;
    spec.width = 101;
    spec.height = 55;
    spec.channels = 3;
    spec.compression = 1;
    spec.planes.assign(3, psdtest::Bytes(101 * 55, 9));
    // The horizontal value is 28 with unit 2, pixels per centimetre, and the vertical one is 300
    // with unit 1, pixels per inch. 28 x 2.54 = 71.12, which info reports as 71, while 300 passes
    // through unchanged.
    spec.resources.push_back({1005, "", psdtest::resolutionData(28, 2, 300, 1), "8BIM", std::nullopt});
    return spec;
}

TEST(InfoCommand, JsonDescribesTheProbe) {
    const TempFile file(psdtest::buildPsd(describedSpec()));
    const ToolRun run = runTool({"info", file.path(), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto info = nlohmann::json::parse(run.out);
    EXPECT_EQ(info["status"], "FLT_SUCCESS");
    EXPECT_EQ(info["code"], 1);
    EXPECT_EQ(info["Format"], 76);
    EXPECT_EQ(info["Width"], 101);
    EXPECT_EQ(info["Height"], 55);
    EXPECT_EQ(info["BitsPerPixel"], 24);
    // A row of 101 pixels at 24 bits takes 303 bytes and is padded to 304, the next multiple of
    // four. Over 55 rows that makes 16720 bytes.
    EXPECT_EQ(info["SizeInMemory"], 304 * 55);
    EXPECT_EQ(info["Compression"], "Run Length");
    EXPECT_EQ(info["RunLength"], true);
    EXPECT_EQ(info["XResolution"], 71);
    EXPECT_EQ(info["YResolution"], 300);
    EXPECT_EQ(info["LayerCount"], 0);
    // The Layer object appears only when --layer asks for one; LayerOptionDescribesOneLayer checks
    // the other side.
    EXPECT_FALSE(info.contains("Layer"));
}

TEST(InfoCommand, RawDataKeepsTheHostText) {
    PsdSpec spec = describedSpec();
    spec.compression = 0;
    // Without the resolution resource there is nothing to report, and the field is expected to be
    // 0, not a default such as 72.
    spec.resources.clear();
    const TempFile file(psdtest::buildPsd(spec));
    const auto info = nlohmann::json::parse(runTool({"info", file.path(), "--json"}).out);
    EXPECT_EQ(info["Compression"], "None");
    EXPECT_EQ(info["RunLength"], false);
    EXPECT_EQ(info["XResolution"], 0);
}

TEST(InfoCommand, TextIsReadableLines) {
    const TempFile file(psdtest::buildPsd(describedSpec()));
    const ToolRun run = runTool({"info", file.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // These are fragments, not whole lines, but the spaces inside them count: changing the column
    // width of the labels breaks the match.
    for (const char *text : {"101 x 55", "bits/pixel   24", "Run Length", "71 x 300 dpi", "layers       0"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
}

// One document that info must refuse, with the status expected in both output forms and the fields
// expected in the JSON.
struct RefusedCase {
    const char *name;
    PsdSpec spec;
    const char *status;
    int code;
    int format, width, height;  // fields written before the refusal
};

// The three cases stop at different depths. Mode 9 and version 2 are refused with the fields still
// 0, while the 16-bit CMYK file is refused after format and size were filled in, so its JSON shows
// 76, 101 and 55 beside the error.
TEST(InfoCommand, RefusalPrintsTheObjectAsItStands) {
    PsdSpec lab = describedSpec();
    lab.mode = 9;
    PsdSpec cmyk16 = describedSpec();
    cmyk16.mode = 4;
    // The depth matters here: the composite alpha tests export a mode 4 document that leaves the
    // depth at its default.
    cmyk16.depth = 16;
    cmyk16.channels = 4;
    PsdSpec version2 = describedSpec();
    version2.version = 2;
    const std::vector<RefusedCase> cases = {
        {"lab", lab, "FLT_UNSUPPORTED_MODE", -12, 0, 0, 0},
        {"cmyk16", cmyk16, "FLT_UNSUPPORTED_MODE", -12, 76, 101, 55},
        {"version2", version2, "FLT_INVALID_FORMAT", -9, 0, 0, 0},
    };
    for (const auto &c : cases) {
        const TempFile file(psdtest::buildPsd(c.spec));
        const ToolRun json = runTool({"info", file.path(), "--json"});
        EXPECT_EQ(json.exitCode, 1) << c.name;
        const auto info = nlohmann::json::parse(json.out);
        EXPECT_EQ(info["status"], c.status) << c.name;
        EXPECT_EQ(info["code"], c.code) << c.name;
        EXPECT_EQ(info["Format"], c.format) << c.name;
        EXPECT_EQ(info["Width"], c.width) << c.name;
        EXPECT_EQ(info["Height"], c.height) << c.name;

        const ToolRun text = runTool({"info", file.path()});
        EXPECT_EQ(text.exitCode, 1);
        EXPECT_TRUE(text.out.empty());
        // The line has to start with the path, the status name and its number. What follows the
        // last colon is left free, so the wording of the reason can change without touching this
        // test.
        const std::string expected = "psdtool: " + file.path() + ": " + c.status + " (" + std::to_string(c.code) + "): ";
        EXPECT_EQ(text.err.rfind(expected, 0), 0u) << text.err;
        EXPECT_EQ(std::count(text.err.begin(), text.err.end(), '\n'), 1);
    }
    // A PSD header is 26 bytes long, so 20 bytes run out in the middle of it. The expected status
    // is therefore a failed read, not an invalid format.
    const TempFile shortFile(psdtest::Bytes(20, 0x38));
    EXPECT_EQ(nlohmann::json::parse(runTool({"info", shortFile.path(), "--json"}).out)["status"], "FLT_READ_FAILED");
}

TEST(InfoCommand, LayerOptionDescribesOneLayer) {
    const TempFile file(psdtest::buildPsd(threeLayerSpec()));
    struct Case {
        int index;
        bool described;
        int width, height, left, top;
    };
    // Layers count from 0, so 1 and 0 exist in the three-layer file, while 3 is one past the end
    // and -1 lies before the start. For those two the command still succeeds: it reports the 100 x
    // 120 document with offsets 0 and marks the layer as not described.
    for (const Case &c : {Case{1, true, 50, 100, 20, 10}, Case{0, true, 5, 5, 0, 0}, Case{3, false, 100, 120, 0, 0},
                          Case{-1, false, 100, 120, 0, 0}}) {
        const ToolRun run = runTool({"info", file.path(), "--layer", std::to_string(c.index), "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto info = nlohmann::json::parse(run.out);
        EXPECT_EQ(info["LayerCount"], 3);
        EXPECT_EQ(info["Width"], c.width) << c.index;
        EXPECT_EQ(info["Height"], c.height) << c.index;
        // Row bits are rounded up to whole 32-bit words. For width 50: 1200 + 31 = 1231, / 32 = 38
        // words, x 4 = 152 bytes, x 100 rows = 15200. For width 5 a row takes 16 bytes, not 15.
        EXPECT_EQ(info["SizeInMemory"], (c.width * 24 + 31) / 32 * 4 * c.height) << c.index;
        ASSERT_TRUE(info.contains("Layer"));
        EXPECT_EQ(info["Layer"]["described"], c.described) << c.index;
        EXPECT_EQ(info["Layer"]["left"], c.left) << c.index;
        EXPECT_EQ(info["Layer"]["top"], c.top) << c.index;
    }
    const ToolRun text = runTool({"info", file.path(), "--layer", "1"});
    EXPECT_NE(text.out.find("left 20, top 10"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace tooltest
