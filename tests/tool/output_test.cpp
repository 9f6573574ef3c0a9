// Where `export` and `create` write: devices, FIFOs and sockets in place,
// symbolic links followed, regular files replaced whole with their permission
// bits, wrong names refused, and no temporary file left after a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "support/psd_writer.h"
#include "signal_run.h"
#include "tool_runner.h"

#ifndef PSDTOOL_PATH
#error "PSDTOOL_PATH names the psdtool executable"
#endif

namespace tooltest {
namespace {

namespace fs = std::filesystem;
using psdtest::TempFile;

// Builds a three-plane spec whose bytes repeat on every run, since the generator's seed is fixed.
// Without noise, sample i of plane c is i * (c + 1) cut to 8 bits, so sample 10 is 10, 20 and 30
// in the three planes. Noise hardly compresses, which makes a large export slow enough to
// interrupt.
psdtest::PsdSpec rgbSpec(uint32_t width, uint32_t height, bool noise) {
    psdtest::PsdSpec spec;
    spec.width = width;
    spec.height = height;
    std::mt19937 random(7);
    for (int c = 0; c < 3; ++c) {
        psdtest::Bytes plane(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(noise ? random() : i * (c + 1));
        spec.planes.push_back(plane);
    }
    return spec;
}

// The hex escape ends at P, which is no hex digit, and the literal holds no zero byte, so the
// string has the full eight bytes.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// Uses lstat, so a symbolic link reports itself and not its target; the S_ISLNK checks depend on
// that. A path that cannot be read gives 0, which matches no file type, so an S_IS... check on a
// missing file fails.
mode_t modeOf(const std::string &path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Reads everything a FIFO receives while `write` runs.
std::string drainFifo(const std::string &fifo, const std::function<void()> &write) {
    std::string received;
    // Opening a FIFO blocks until the other end is opened too, so reading and writing on one
    // thread would deadlock. `write` has to open the FIFO, or the reader never returns.
    std::thread reader([&] { received = readFile(fifo); });
    write();
    // The join is what lets `received` be read without a lock.
    reader.join();
    return received;
}

// A plain export to a regular file gives the reference bytes in `png`; the FIFO, standard output,
// link and replacement cases compare against them, so equal input has to give equal output on each
// run. The cases only differ in what they set up in their folder and what they expect to find
// there afterwards.
TEST(Output, EachKindOfTargetIsWrittenWithoutLoss) {
    const TempFile psd(psdtest::buildPsd(rgbSpec(6, 4, false)));
    const TempFile image(std::string(".png"));
    ASSERT_EQ(runTool({"export", psd.path(), image.path()}).exitCode, 0);
    const std::string png = readFile(image.path());

    struct Case {
        std::string name;
        std::function<void(TempDir &)> check;
    };
    const std::vector<Case> cases = {
        {"a device is written in place", [&](TempDir &) {
             // /dev/null has no extension to tell the format from, so it is named here; the cases
             // that write to a .png name leave it out.
             const ToolRun run = runTool({"export", psd.path(), "/dev/null", "--format", "png"});
             EXPECT_EQ(run.exitCode, 0) << run.err;
             // Replacing the target by a rename would leave a regular file here.
             EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));
         }},
        {"/dev/stdout reaches standard output", [&](TempDir &) {
             const ToolRun run = runTool({"export", psd.path(), "/dev/stdout", "--format", "png"});
             EXPECT_EQ(run.exitCode, 0) << run.err;
             EXPECT_EQ(run.out, png);
         }},
        {"a link to a device is written through", [&](TempDir &dir) {
             // The link's own name ends in .psd while its target's does not: `create` judges the
             // name as typed.
             fs::create_symlink("/dev/null", dir.path("null.psd"));
             const ToolRun run = runTool({"create", dir.path("null.psd"), image.path()});
             EXPECT_EQ(run.exitCode, 0) << run.err;
             EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));
             EXPECT_EQ(dir.entries(), std::vector<std::string>{"null.psd"});
         }},
        {"a FIFO receives the image", [&](TempDir &dir) {
             ASSERT_EQ(mkfifo(dir.path("pipe.png").c_str(), 0600), 0);
             const std::string got = drainFifo(dir.path("pipe.png"), [&] {
                 // EXPECT, not ASSERT, lets the lambda finish normally so that the reader is
                 // joined and the bytes are still compared.
                 EXPECT_EQ(runTool({"export", psd.path(), dir.path("pipe.png")}).exitCode, 0);
             });
             EXPECT_EQ(got, png);
             EXPECT_TRUE(S_ISFIFO(modeOf(dir.path("pipe.png"))));
             EXPECT_EQ(dir.entries(), std::vector<std::string>{"pipe.png"});
         }},
        {"a socket is not replaced", [&](TempDir &dir) {
             const std::string name = dir.path("sock.png");
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // sun_path is a short fixed array, so a long temporary path would overflow it in the
             // copy below. Strictly less leaves room for the terminating zero, which the {}
             // initialiser has already put there.
             ASSERT_LT(name.size(), sizeof address.sun_path);
             std::copy(name.begin(), name.end(), address.sun_path);
             // bind alone creates the socket's name in the folder; nothing has to listen on it.
             ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
             const ToolRun run = runTool({"export", psd.path(), name});
             EXPECT_EQ(run.exitCode, 1);  // a socket cannot be opened as a file
             EXPECT_TRUE(S_ISSOCK(modeOf(name)));
             EXPECT_EQ(dir.entries(), std::vector<std::string>{"sock.png"});
             close(fd);
         }},
        {"a link's target is replaced and the link stays", [&](TempDir &dir) {
             fs::create_directory(dir.path("real"));
             writeFile(dir.path("real/old.png"), std::string("old"));
             // A relative target is resolved from the folder that holds the link, not from the
             // working directory. The second link's target does not exist yet, so that export has
             // to create it.
             fs::create_symlink("real/old.png", dir.path("link.png"));
             fs::create_symlink("real/new.png", dir.path("dangling.png"));
             EXPECT_EQ(runTool({"export", psd.path(), dir.path("link.png")}).exitCode, 0);
             EXPECT_EQ(runTool({"export", psd.path(), dir.path("dangling.png")}).exitCode, 0);
             EXPECT_TRUE(S_ISLNK(modeOf(dir.path("link.png"))));
             EXPECT_TRUE(S_ISLNK(modeOf(dir.path("dangling.png"))));
             EXPECT_EQ(readFile(dir.path("real/old.png")), png);
             EXPECT_EQ(readFile(dir.path("real/new.png")), png);
             EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dangling.png", "link.png", "real"}));
         }},
        {"a replaced file keeps its permission bits", [&](TempDir &dir) {
             writeFile(dir.path("mine.psd"), std::string("old"));
             writeFile(dir.path("mine.png"), std::string("old"));
             // Set by chmod because the mode of a new file depends on the umask. Neither 0640 nor
             // 0600 is the common 0644, so a replacement made with default bits would show.
             chmod(dir.path("mine.psd").c_str(), 0640);
             chmod(dir.path("mine.png").c_str(), 0600);
             EXPECT_EQ(runTool({"create", dir.path("mine.psd"), image.path()}).exitCode, 0);
             EXPECT_EQ(runTool({"export", psd.path(), dir.path("mine.png")}).exitCode, 0);
             // The mask drops the file type and keeps the permission bits together with setuid,
             // setgid and sticky.
             EXPECT_EQ(modeOf(dir.path("mine.psd")) & 07777, 0640u);
             EXPECT_EQ(modeOf(dir.path("mine.png")) & 07777, 0600u);
             EXPECT_EQ(readFile(dir.path("mine.psd")).substr(0, 4), "8BPS");
             EXPECT_EQ(readFile(dir.path("mine.png")), png);
         }},
        {"create refuses a name without .psd, and standard output", [&](TempDir &dir) {
             writeFile(dir.path("mine.png"), png);
             // The last name ends in "psd" but has no dot before it, so a check on the letters
             // alone would let it through. Refused names exit with 2, while failures from the file
             // system in the other cases exit with 1.
             for (const std::string &out : {dir.path("mine.png"), std::string("-"), dir.path("psd")}) {
                 const ToolRun run = runTool({"create", out, image.path()});
                 EXPECT_EQ(run.exitCode, 2) << out;
                 EXPECT_NE(run.err.find(out == "-" ? "standard output" : "does not end in .psd"), std::string::npos)
                     << run.err;
             }
             EXPECT_EQ(readFile(dir.path("mine.png")), png);
             // The extension is matched whatever its case.
             EXPECT_EQ(runTool({"create", dir.path("UPPER.PSD"), image.path()}).exitCode, 0);
             EXPECT_EQ(dir.entries(), (std::vector<std::string>{"UPPER.PSD", "mine.png"}));
         }},
        {"a folder that cannot take a file gives the reason", [&](TempDir &dir) {
             const ToolRun run = runTool({"create", dir.path("none/out.psd"), image.path()});
             EXPECT_EQ(run.exitCode, 1);
             EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
         }},
    };
    // An ASSERT that fails inside a check leaves only that lambda, so the later cases still run,
    // each in a new folder.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.check(dir);
    }
    // Shows that the reference itself is a PNG; the comparisons above only prove that outputs
    // equal one another.
    EXPECT_EQ(png.substr(0, 8), kPngSignature);
}

// Starts psdtool, waits for its temporary file beside OUT, then signals it.
TEST(Output, SignalDuringALargeExportRemovesTheTemporaryFile) {
    // 3000 x 3000 noise in three planes is 27 million bytes to compress, which gives the signal
    // time to arrive during the write.
    const TempFile psd(psdtest::buildPsd(rgbSpec(3000, 3000, true)));
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        TempDir dir;
        const Interrupted run = interruptWhileWriting({"export", psd.path(), dir.path("big.png")}, dir, signalNumber);
        // Without this the test could pass on a run that ended before it had made a temporary
        // file.
        EXPECT_TRUE(run.sawTemporary);
        // The shell's convention for death by signal: SIGINT (2) gives 130, SIGTERM (15) gives
        // 143.
        EXPECT_EQ(run.exitCode, 128 + signalNumber);
        EXPECT_TRUE(dir.entries().empty());
    }
}

}  // namespace
}  // namespace tooltest
