// What psdtool says: the file's colour mode, channels and depth in `info`,
// the cause of each refusal in words after the status, and usage errors that
// name what was wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "support/psd_writer.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

using psdtest::Bytes;
using psdtest::PsdSpec;
using psdtest::TempFile;

// A 3 x 2 document with every sample byte set to 40. A plane takes 3 x 2 x depth / 8 bytes: 6 at 8
// bits, 12 at 16 bits. The division rounds down, so the depth should be a multiple of 8.
PsdSpec smallSpec(int16_t mode, int16_t depth, int16_t channels) {
    PsdSpec spec = psdtest::headerSpec({mode, depth, channels, 3, 2});
    spec.planes.assign(static_cast<size_t>(channels), Bytes(static_cast<size_t>(3 * 2 * depth / 8), 40));
    return spec;
}

// Looks at standard error only; what info prints on standard output is searched separately.
bool says(const ToolRun &run, const std::string &words) { return run.err.find(words) != std::string::npos; }

TEST(Messages, InfoNamesModeChannelsAndDepth) {
    // CMYK with a fifth channel: Channels counts it, while BitsPerPixel stays at 4 x 8 = 32.
    const TempFile file(psdtest::buildPsd(smallSpec(4, 8, 5)));
    const ToolRun json = runTool({"info", file.path(), "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto info = nlohmann::json::parse(json.out);
    EXPECT_EQ(info["file"], file.path());
    EXPECT_EQ(info["ColorMode"], "CMYK");
    EXPECT_EQ(info["Channels"], 5);
    EXPECT_EQ(info["BitsPerChannel"], 8);
    EXPECT_EQ(info["BitsPerPixel"], 32);  // the probe's own fields stay
    const ToolRun text = runTool({"info", file.path()});
    // The newline is part of each expected text, so the value must end its line: "channels     5"
    // followed by another digit would not match.
    for (const char *line : {"colour mode  CMYK\n", "channels     5\n", "bits/channel 8\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << text.out;
}

// Every command that reads the file names the same cause for it.
TEST(Messages, RefusalsNameTheirCauseInEveryCommand) {
    // Each spec starts out valid and is changed in one respect, so that only one cause can be
    // reported.
    PsdSpec psb = smallSpec(3, 8, 3);
    psb.version = 2;
    PsdSpec zip = smallSpec(3, 8, 3);
    zip.compression = 2;
    zip.rawImageData = Bytes{0x78, 0x9c, 1, 2, 3, 4};
    psdtest::Layer layer;
    // The layer covers the whole 3 x 2 document, which is why its channel holds 6 samples.
    layer.bottom = 2;
    layer.right = 3;
    psdtest::LayerChannel channel;
    channel.plane = Bytes(6, 1);
    layer.channels = {channel};
    PsdSpec indexedLayer = smallSpec(2, 8, 1);
    // An indexed document carries a table of 256 colours at three bytes each, 768 in all.
    indexedLayer.colorModeData = Bytes(768, 7);
    indexedLayer.layers = {layer};
    PsdSpec zipLayer = smallSpec(1, 8, 1);
    zipLayer.layers = {layer};
    // Only the layer's channel is changed. The document's own image stays readable, so info still
    // succeeds and the refusal belongs to the layer.
    zipLayer.layers[0].channels[0].compression = 3;
    // Behind a raw transparency channel: the words find the channel after the stored lengths before it.
    PsdSpec otherLayer = zipLayer;
    psdtest::LayerChannel transparency = channel;
    transparency.id = -1;
    otherLayer.layers[0].channels = {transparency, channel};
    // Not a compression the PSD format defines, so the message gives the number instead of a name.
    otherLayer.layers[0].channels[1].compression = 5;
    struct Case {
        std::string name;
        PsdSpec spec;
        std::vector<std::string> options;  // of export and info
        std::string status;
        std::string cause;
        bool probeRefuses;  // info refuses it too
        // `layers` writes nothing (a 16-bit CMYK document with layers still
        // exports them; this one has none).
        bool layersRefused = probeRefuses;
    };
    // The last flag of each case says whether info fails as well; layersRefused takes the same
    // value unless it is set separately.
    const std::vector<Case> cases = {
        {"Lab", smallSpec(9, 8, 3), {}, "FLT_UNSUPPORTED_MODE", "Lab colour mode", true},
        {"16-bit RGB", smallSpec(3, 16, 3), {}, "FLT_UNSUPPORTED_BITS_PER_PIXEL", "16-bit RGB (48 bits per pixel)", false},
        {"16-bit CMYK", smallSpec(4, 16, 4), {}, "FLT_UNSUPPORTED_MODE", "16-bit CMYK", true},
        {"PSB", psb, {}, "FLT_INVALID_FORMAT", "PSB (version 2) files", true},
        {"ZIP", zip, {}, "FLT_UNSUPPORTED_COMPRESSION", "ZIP-compressed image data", false},
        {"layer of an indexed file", indexedLayer, {"--layer", "0"}, "FLT_INVALID_FORMAT",
         "layers are not supported in indexed documents", false},
        {"ZIP layer", zipLayer, {"--layer", "0"}, "FLT_UNSUPPORTED_COMPRESSION",
         "layer 0 is ZIP-compressed, which is not read; re-save it with RLE or no compression", false},
        {"layer of another compression", otherLayer, {"--layer", "0"}, "FLT_UNSUPPORTED_COMPRESSION",
         "layer 0 is stored with compression 5, which is not read; re-save it with RLE or no compression", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile file(psdtest::buildPsd(c.spec));
        TempDir dir;
        std::vector<std::string> args = {"export", file.path(), dir.path("out.png")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(says(run, c.status + " (")) << run.err;
        // The colon before and the newline after pin the cause down as the complete end of a line,
        // not just words somewhere in the message.
        EXPECT_TRUE(says(run, ": " + c.cause + "\n")) << run.err;
        // A refused export leaves neither the image nor a temporary file. The check after the
        // layers command relies on this, since it uses the same folder.
        EXPECT_TRUE(dir.entries().empty());

        // No --layer option is passed here: the command goes through the layers itself and must
        // arrive at the same cause.
        const ToolRun layers = runTool({"layers", file.path(), dir.path("parts")});
        EXPECT_EQ(layers.exitCode, 1);
        EXPECT_TRUE(says(layers, c.status + " (")) << layers.err;
        EXPECT_TRUE(says(layers, ": " + c.cause + "\n")) << layers.err;
        // Where info accepts the file, the layers command still exits 1 but leaves something in
        // the folder, so a failed exit code does not mean that nothing was written.
        EXPECT_EQ(dir.entries().empty(), c.layersRefused);

        args = {"info", file.path(), "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun info = runTool(args);
        EXPECT_EQ(info.exitCode, c.probeRefuses ? 1 : 0);
        if (c.probeRefuses) {
            // With --json the cause is given twice, as a field on standard output and in words on
            // standard error.
            EXPECT_EQ(nlohmann::json::parse(info.out)["reason"], c.cause);
            EXPECT_TRUE(says(info, ": " + c.cause + "\n")) << info.err;
        }
    }
}

// The filter seeks in what it reads: standard input, a pipe or a FIFO gets one message in every command.
TEST(Messages, StandardInputAndTooWideImages) {
    TempDir dir;
    const std::string fifo = dir.path("fifo");
    // Nothing writes to the FIFO, so a command that opened it for reading in the usual way would
    // block instead of printing the message.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &input : std::vector<std::string>{"-", "/dev/stdin", fifo})
        for (const auto &args : std::vector<std::vector<std::string>>{
                 {"info", input}, {"info", input, "--layers"}, {"export", input, dir.path("out.png")},
                 {"layers", input, dir.path("parts")}}) {
            const ToolRun run = runTool(args);
            EXPECT_EQ(run.exitCode, 1) << args[0] << " " << input;
            // The whole of standard error is compared, so the commands may differ only in the
            // input name they repeat.
            EXPECT_EQ(run.err, "psdtool: " + input + ": standard input is not supported for PSD input; give a file name\n");
        }
    for (const auto &[size, cause] : std::vector<std::pair<std::string, std::string>>{
             {"30001 1", "wider than 30000 pixels"}, {"1 30001", "taller than 30000 pixels"}}) {
        std::string ppm = "P5\n" + size + "\n255\n";
        // Both sizes, 30001 x 1 and 1 x 30001, need 30001 samples, so the image is complete and
        // only its size, one above the limit, can be refused.
        ppm.append(30001, '\x80');
        writeFile(dir.path("wide.pgm"), ppm);
        const ToolRun run = runTool({"create", dir.path("wide.psd"), dir.path("wide.pgm")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(says(run, cause)) << run.err;  // refused from the image's header, before decoding
    }
    // Shows that no command made out.png, parts or wide.psd; only the files the test wrote itself
    // remain.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fifo", "wide.pgm"}));
}

TEST(Messages, UsageErrorsSayWhatWasWrong) {
    const TempFile file(psdtest::buildPsd(smallSpec(3, 8, 3)));
    TempDir dir;
    const ToolRun typo = runTool({"expot", file.path(), dir.path("o.png")});
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_TRUE(says(typo, "unknown command 'expot'")) << typo.err;
    // The option and its value come first, so the parser must skip both to find the command: the
    // word reported is infoo, not 64M.
    const ToolRun afterOption = runTool({"--max-memory", "64M", "infoo", file.path()});
    EXPECT_EQ(afterOption.exitCode, 2);
    EXPECT_TRUE(says(afterOption, "unknown command 'infoo'")) << afterOption.err;

    // A word, a negative number, a fraction, a two-letter suffix, and a number too large for 64
    // bits, which must be refused rather than wrapped.
    for (const char *size : {"lots", "-5", "1.5G", "64MB", "99999999999999999999"}) {
        const ToolRun run = runTool({"--max-memory", size, "info", file.path()});
        EXPECT_EQ(run.exitCode, 2) << size;
        EXPECT_TRUE(says(run, "a whole number of bytes")) << run.err;
        // Keeps the answer to a short message instead of the whole usage text.
        EXPECT_LT(run.err.size(), 200u) << run.err;
    }
    // The suffix is accepted in lower and upper case.
    EXPECT_EQ(runTool({"--max-memory", "64m", "--max-allocation", "2G", "info", file.path()}).exitCode, 0);

    // The extension .img names no format, so --format has to decide, and it is accepted in
    // capitals.
    EXPECT_EQ(runTool({"export", file.path(), dir.path("o.img"), "--format", "PNG"}).exitCode, 0);
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(readFile(dir.path("o.img")).substr(1, 3), "PNG");
}

TEST(Messages, SixteenBitInputIntoAnEightBitSaveIsNoted) {
    TempDir dir;
    std::string pgm = "P5\n2 1\n65535\n";
    // A maximum above 255 makes each sample two bytes, high byte first: 0x1234 and 0xfedc. Neither
    // fits in 8 bits, so precision is really lost.
    pgm += std::string("\x12\x34\xfe\xdc", 4);
    writeFile(dir.path("deep.pgm"), pgm);
    const ToolRun run = runTool({"create", dir.path("deep.psd"), dir.path("deep.pgm")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The loss is only a note: the run still exits 0 and saves the file.
    EXPECT_TRUE(says(run, "note: ")) << run.err;
    EXPECT_TRUE(says(run, "samples of more than 8 bits reduced to 8 bits")) << run.err;
    // Feeds the PSD saved just above back in as the image, so this step depends on the first run
    // having succeeded.
    const ToolRun plain = runTool({"create", dir.path("flat.psd"), dir.path("deep.psd")});
    EXPECT_EQ(plain.exitCode, 1);  // a PSD file is not an input image
}

}  // namespace
}  // namespace tooltest
