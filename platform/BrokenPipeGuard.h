#pragma once

#if !defined(_WIN32)
#include <csignal>
#endif

namespace platform
{

// While one lives, a write from the calling thread to a pipe whose reading end
// has gone fails with EPIPE instead of ending the process with SIGPIPE. Only
// this thread's signal mask changes, and only for the guard's lifetime: the
// process's handling of signals stays the host's. A SIGPIPE that this thread's
// writes raised meanwhile is taken away before the mask is given back; one
// that was already waiting is left alone. Nothing to do where pipes raise no
// signal (Windows).
class BrokenPipeGuard
{
public:
    BrokenPipeGuard() noexcept;
    ~BrokenPipeGuard();

    BrokenPipeGuard(const BrokenPipeGuard&) = delete;
    BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

private:
#if !defined(_WIN32)
    sigset_t previousMask{};
    bool alreadyPending = false;
#endif
};

} // namespace platform
