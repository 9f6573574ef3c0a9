/*
 * Keeps a small table of paths that a signal handler deletes before ending the process. Normal
 * code fills and frees slots, the handler only reads them, and the atomic flags say which paths
 * are valid. SignalHold covers the gap between creating a file and registering it.
 */
#include "files/signal_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace psdtool {

namespace {

// Fixed storage: the handler may only read memory that no allocation moves.
constexpr int kSlots = 4;
constexpr size_t kPathBytes = 4096;
char paths[kSlots][kPathBytes];
std::atomic<bool> inUse[kSlots];

template <typename Remove>
void removeEach(Remove remove) {
    for (int i = 0; i < kSlots; ++i)
        if (inUse[i].load()) remove(paths[i]);
}

// Files first, then the (private, now empty) folders that held some of them.
void removeAndExit(int signal) {
#if defined(_WIN32)
    removeEach(_unlink);
    removeEach(_rmdir);
#else
    // Both passes try every used slot: unlink fails on a folder and rmdir on a file, so slots need
    // not record which they hold.
    removeEach(unlink);
    removeEach(rmdir);
#endif
    // Skips exit handlers and stdio flushing, which must not run inside a signal handler; SIGINT
    // (2) gives status 130.
    _exit(128 + signal);
}

void installHandlers() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
#if defined(_WIN32)
    std::signal(SIGINT, removeAndExit);
    std::signal(SIGTERM, removeAndExit);
#else
    struct sigaction action {};
    action.sa_handler = removeAndExit;
    sigemptyset(&action.sa_mask);
    // Each signal is blocked while the other is handled, so the cleanup is not re-entered.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

}  // namespace

int rememberTemporary(const std::string &path) {
    if (path.size() >= kPathBytes) return -1;
    installHandlers();
    for (int i = 0; i < kSlots; ++i) {
        if (inUse[i].load()) continue;
        std::memcpy(paths[i], path.c_str(), path.size() + 1);
        // Set only after the copy, so the handler never reads a half-written path.
        inUse[i].store(true);
        return i;
    }
    return -1;
}

void forgetTemporary(int slot) {
    if (slot >= 0 && slot < kSlots) inUse[slot].store(false);
}

#if defined(_WIN32)
SignalHold::SignalHold() { installHandlers(); }
SignalHold::~SignalHold() = default;
#else
SignalHold::SignalHold() {
    installHandlers();
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    held_ = sigprocmask(SIG_BLOCK, &block, &saved_) == 0;
}

SignalHold::~SignalHold() {
    if (!held_) return;
    // Restores the earlier mask instead of unblocking, so a signal the caller had already blocked
    // stays blocked.
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}
#endif

}  // namespace psdtool
