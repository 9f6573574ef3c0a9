/*
 * Gives the fuzz targets bounded memory, scratch paths of their own, planned faults and a leak
 * check; a broken expectation ends in fail, which aborts. Scratch names carry the process id, so
 * fuzzers running side by side do not collide, and the constructors use that id to clear away what
 * dead processes left. A LedgerCheck compares the host's counters with those noted at its
 * construction, so it must be made before the work it judges and checked once that work has
 * released what it took.
 */
#include "fuzz_harness.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace psdfuzz {

void fail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("psdfuzz: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

void setFuzzLimits(uint64_t blockCap) {
    const char *caps = std::getenv("PSD_FUZZ_CAPS");
    const std::string mode = caps != nullptr ? caps : "on";
    // Caps off, live memory stays finite as in any real host: otherwise a layer
    // of many channels, each just under the sanitizer's block limit, fills
    // gigabytes, and one a pixel wide has rows by the hundred million.
    constexpr uint64_t live = uint64_t{256} << 20;
    // An unset or unrecognised value falls to the last case, with both caps on.
    const HostLimits limits = mode == "none" ? HostLimits{0, 0} : mode == "off" ? HostLimits{0, live}
                                                                                : HostLimits{blockCap, live};
    hostLimitsSet(&limits);
}

// For example, choice 0x86 with nth 4 enables the plan, picks HOST_FAULT_FILE from the low two
// bits (2) and HOST_FAULT_SHORT from the bit above them, and sets plan.nth to 5; the added one
// keeps it from being zero.
FaultPlan faultPlanFrom(uint8_t choice, uint8_t nth) {
    FaultPlan plan;
    plan.enabled = (choice & 0x80) != 0;
    static constexpr uint32_t classes[4] = {HOST_FAULT_ALL, HOST_FAULT_MEMORY, HOST_FAULT_FILE, HOST_FAULT_BITMAP};
    plan.classes = classes[choice & 3];
    plan.mode = (choice & 4) ? HOST_FAULT_SHORT : HOST_FAULT_FAIL;
    plan.nth = 1u + nth;
    return plan;
}

static std::string scratchDirectory() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
    return std::filesystem::temp_directory_path().string();
}

static constexpr const char *scratchPrefix = "psdfuzz-";

// The scratch files of processes that no longer run.
static void removeOrphans(const std::string &directory) {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(directory, ec)) {
        const std::string name = entry.path().filename().string();
        const auto endsWith = [&name](const char *suffix) {
            const size_t n = std::strlen(suffix);
            return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
        };
        if (name.rfind(scratchPrefix, 0) != 0 || !(endsWith(".psd") || endsWith(".dir"))) continue;
        char *end = nullptr;
        // For psdfuzz-1234-image.psd this reads 1234 and stops at the hyphen.
        const long pid = std::strtol(name.c_str() + std::strlen(scratchPrefix), &end, 10);
        // Zero and negative ids must not reach kill, which takes them as process groups.
        if (pid <= 0 || *end != '-' || pid == getpid()) continue;
        // Signal 0 delivers nothing and only tests for the process. ESRCH alone proves it gone:
        // EPERM means it runs under another user, so its files stay.
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ec);
    }
}

// Only the path is fixed here; the file appears with the first write.
ScratchFile::ScratchFile(const char *role)
    : path_(scratchDirectory() + "/" + scratchPrefix + std::to_string(getpid()) + "-" + role + ".psd") {
    removeOrphans(scratchDirectory());
}

ScratchFile::~ScratchFile() { remove(); }

// Opening with "wb" truncates, so a shorter input keeps no tail of the previous one, and an empty
// input still leaves an empty file.
void ScratchFile::write(const uint8_t *data, size_t size) const {
    FILE *out = std::fopen(path_.c_str(), "wb");
    if (!out) fail("cannot create scratch file %s", path_.c_str());
    if (size && std::fwrite(data, 1, size, out) != size) fail("cannot write scratch file %s", path_.c_str());
    std::fclose(out);
}

void ScratchFile::remove() const { std::remove(path_.c_str()); }

ScratchFolder::ScratchFolder(const char *role)
    : path_(scratchDirectory() + "/" + scratchPrefix + std::to_string(getpid()) + "-" + role + ".dir") {
    removeOrphans(scratchDirectory());
    std::error_code ec;
    // removeOrphans skips this process's own id, so a folder left under a reused id must be
    // cleared here: create_directory returns false for one that already exists, and that would
    // abort.
    std::filesystem::remove_all(path_, ec);
    if (!std::filesystem::create_directory(path_, ec)) fail("cannot create scratch folder %s", path_.c_str());
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// An error while asking counts as absent.
bool ScratchFile::exists() const {
    std::error_code ec;
    return std::filesystem::exists(path_, ec);
}

void LedgerCheck::check(const char *when) const {
    HostLedger after{};
    hostLedgerRead(&after);
    // The test is for equality, so giving back more than was taken fails just as a leak does.
    if (after.liveBlocks != before_.liveBlocks || after.liveBytes != before_.liveBytes ||
        after.liveBitmaps != before_.liveBitmaps || after.openFiles != before_.openFiles) {
        fail("%s: host ledger not back: blocks %u -> %u, bytes %llu -> %llu, bitmaps %u -> %u, files %u -> %u", when,
             before_.liveBlocks, after.liveBlocks, static_cast<unsigned long long>(before_.liveBytes),
             static_cast<unsigned long long>(after.liveBytes), before_.liveBitmaps, after.liveBitmaps,
             before_.openFiles, after.openFiles);
    }
}

}  // namespace psdfuzz
