/*
 * Blocks SIGPIPE for the constructing thread, then has the destructor take away one raised
 * meanwhile before the old mask returns, so both must run on the same thread.
 */
#include "platform/BrokenPipeGuard.h"

#if !defined(_WIN32)
#include <cerrno>
#include <ctime>

#include <pthread.h>
#endif

namespace platform
{

#if !defined(_WIN32)
namespace
{
sigset_t brokenPipeOnly() noexcept
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}
} // namespace

BrokenPipeGuard::BrokenPipeGuard() noexcept
{
    const auto set = brokenPipeOnly();
    pthread_sigmask(SIG_BLOCK, &set, &previousMask);

    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    alreadyPending = sigismember(&pending, SIGPIPE) == 1;
}

BrokenPipeGuard::~BrokenPipeGuard()
{
    // The caller may still look at errno from its write.
    const auto savedErrno = errno;
    if (!alreadyPending)
    {
        const auto set = brokenPipeOnly();
        const timespec noWait{0, 0};
        // The zero timeout makes this return at once with EAGAIN when nothing is pending; only
        // EINTR repeats it.
        while (sigtimedwait(&set, nullptr, &noWait) == -1 && errno == EINTR)
        {
        }
    }
    // Restored after the drain, since unblocking a pending SIGPIPE would deliver it.
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    errno = savedErrno;
}
#else
BrokenPipeGuard::BrokenPipeGuard() noexcept = default;
BrokenPipeGuard::~BrokenPipeGuard() = default;
#endif

} // namespace platform
