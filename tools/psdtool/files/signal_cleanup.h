// Temporary files (and the empty folders that held them) that an interrupt
// (SIGINT) or termination request (SIGTERM) removes before the process exits
// with 128 + the signal's number.
#pragma once

#include <string>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace psdtool {

// Registers `path` for removal on a signal; returns a slot for forgetTemporary,
// or -1 when every slot is taken (the file is then left to the normal paths).
int rememberTemporary(const std::string &path);
// The file was renamed or removed: a signal no longer touches it.
void forgetTemporary(int slot);

// Holds SIGINT and SIGTERM back while it lives (POSIX), so a temporary file is
// never seen on disk before it is registered; a signal that came meanwhile is
// handled, and the file removed, when the hold ends.
class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold &) = delete;
    SignalHold &operator=(const SignalHold &) = delete;

private:
    bool held_ = false;
#if !defined(_WIN32)
    sigset_t saved_{};  // the mask before the hold
#endif
};

}  // namespace psdtool
