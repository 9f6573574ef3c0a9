/*
 * Forks, runs psdtool in the child and polls the folder every millisecond until a name starting
 * with ".psdtool-" shows up or 60 seconds pass. The signal goes out in both cases, so callers need
 * sawTemporary to tell them apart.
 */
#include "signal_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#ifndef PSDTOOL_PATH
#error "PSDTOOL_PATH names the psdtool executable"
#endif

namespace tooltest {

Interrupted interruptWhileWriting(const std::vector<std::string> &args, const TempDir &dir, int signalNumber) {
    std::vector<char *> argv{const_cast<char *>(PSDTOOL_PATH)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    Interrupted result;
    const pid_t child = fork();
    if (child < 0) return result;
    if (child == 0) {
        execv(PSDTOOL_PATH, argv.data());
        // Reached only if execv fails; _exit keeps the child from running the exit handlers it
        // shares with the parent.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!result.sawTemporary && std::chrono::steady_clock::now() < deadline) {
        for (const std::string &name : dir.entries()) result.sawTemporary |= name.rfind(".psdtool-", 0) == 0;
        if (!result.sawTemporary) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The child is reaped only by the waitpid below, so its pid still names it here even if it has
    // already ended.
    kill(child, signalNumber);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace tooltest
