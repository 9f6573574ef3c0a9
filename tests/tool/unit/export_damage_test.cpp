// `export` run in-process on damaged files, with the host's ledger watched.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "commands/export_command.h"
#include "fixtures.h"
#include "report/tool_error.h"
#include "support/host_checks.h"
#include "temp_files.h"

namespace tooltest {
namespace {

// Damaged copies of every fixture: each export writes a whole image or nothing,
// never crashes, and leaves the host holding nothing.
TEST(ExportCommand, DamagedFilesGiveAnImageOrNothing) {
    // A fixed seed gives the same damage on every run, so a failure can be repeated from the
    // fixture name and round.
    std::mt19937 random(1223);
    TempDir dir;
    for (bool runLength : {false, true}) {
        for (const ModeFixture &f : modeFixtures(runLength)) {
            const psdtest::Bytes seed = psdtest::buildPsd(f.spec);
            for (int round = 0; round < 40; ++round) {
                psdtest::Bytes bytes = seed;
                for (int e = 0; e < 3; ++e) {
                    const size_t at = random() % bytes.size();
                    // About one edit in four cuts the file after the chosen byte; the others
                    // overwrite that byte. Keeping at + 1 bytes leaves at least one, so the next
                    // edit's remainder is never taken by zero.
                    if (random() % 4 == 0) bytes.resize(at + 1);
                    else bytes[at] = static_cast<uint8_t>(random());
                }
                writeFile(dir.path("in.psd"), std::vector<unsigned char>(bytes.begin(), bytes.end()));
                for (const char *out : {"out.png", "out.pam"}) {
                    psdtool::ExportOptions options{dir.path("in.psd"), dir.path(out), "", std::nullopt, false, {}};
                    bool written = false;
                    {
                        // The inner block ends the guard's life right after the export, whether it
                        // returned or threw.
                        psdtest::LedgerGuard ledger;
                        try {
                            written = psdtool::runExport(options) == 0;
                        } catch (const psdtool::ToolError &) {
                        }
                    }
                    // written stays false after an error or a nonzero result, and then no output
                    // may exist.
                    EXPECT_EQ(std::filesystem::exists(options.out), written) << f.name << " " << round;
                    std::filesystem::remove(options.out);
                    // With the output removed, only the input may be left, so a forgotten
                    // temporary file fails here.
                    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.psd"}) << f.name << " " << round;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tooltest
