// What every fuzz target shares: host limits, a per-process scratch file, the
// ledger check that ends each run, and a loud failure that stops the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/host_ledger.h"

namespace psdfuzz {

// Prints the reason and aborts, so libFuzzer keeps the input as a crasher.
[[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Caps one block at blockCap (64 MiB unless a target bounds its work more
// tightly) and all live memory at 256 MiB, so that a file of a few hundred
// bytes cannot make a run take gigabytes. PSD_FUZZ_CAPS=off lifts the block
// cap, as a real host runs, so sizes near 4 GiB reach the allocator's own
// arithmetic (the fuzz script then has the sanitizer's allocator fail large
// requests honestly, max_allocation_size_mb), and keeps the 256 MiB live.
// PSD_FUZZ_CAPS=none lifts the live cap too: only for replaying inputs whose
// planes must really be allocated (beyond 2 GiB on 32 bits), never for fuzzing.
void setFuzzLimits(uint64_t blockCap = uint64_t{64} << 20);

// A file of this process (one per role), rewritten for every input; in /dev/shm
// when it exists so that runs stay off the disk. Removed when the process ends;
// what a killed process left is removed by the next one to make a scratch file.
class ScratchFile {
public:
    explicit ScratchFile(const char *role);
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    void write(const uint8_t *data, size_t size) const;
    void remove() const;
    bool exists() const;
    const std::string &path() const { return path_; }
private:
    std::string path_;
};

// A folder of this process beside the scratch files (removed with all it holds
// when the process ends, or by the next process after a killed one).
class ScratchFolder {
public:
    explicit ScratchFolder(const char *role);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const std::string &path() const { return path_; }
private:
    std::string path_;
};

// Removes the scratch file when a run ends, for a target that needs it absent
// at the start of the next (a target that rewrites it each run need not: an
// unlink a run is a good part of a small run's time).
class ScratchUse {
public:
    explicit ScratchUse(const ScratchFile &file) : file_(file) {}
    ~ScratchUse() { file_.remove(); }
    ScratchUse(const ScratchUse &) = delete;
    ScratchUse &operator=(const ScratchUse &) = delete;
private:
    const ScratchFile &file_;
};

// Notes the host ledger when made; check() fails the run unless every block,
// bitmap and file taken since is back.
class LedgerCheck {
public:
    LedgerCheck() { hostLedgerRead(&before_); }
    void check(const char *when) const;
private:
    HostLedger before_{};
};

// A host fault to deliver during one entry-point call (see host_ledger.h).
struct FaultPlan {
    bool enabled = false;
    uint32_t classes = HOST_FAULT_ALL;
    uint64_t nth = 1;
    int32_t mode = HOST_FAULT_FAIL;
    void arm() const {
        if (enabled) hostFaultArm(classes, nth, mode);
    }
    void disarm() const {
        if (enabled) hostFaultDisarm();
    }
};

// Takes a fault plan from two bytes: the top bit of `choice` enables it, the
// low bits pick the classes and the mode, `nth` the operation that fails.
FaultPlan faultPlanFrom(uint8_t choice, uint8_t nth);

// Reads the input from its end: the last bytes choose the request, so that a
// well-formed file in the corpus is still a well-formed file.
class TrailerReader {
public:
    TrailerReader(const uint8_t *data, size_t size) : data_(data), left_(size) {}
    uint8_t u8() { return left_ ? data_[--left_] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() << 8 | u8()); }
private:
    const uint8_t *data_;
    size_t left_;
};

}  // namespace psdfuzz
