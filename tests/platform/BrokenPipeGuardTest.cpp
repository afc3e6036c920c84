// Windows pipes raise no signal: the guard does nothing there.
#if !defined(_WIN32)

#include "platform/BrokenPipeGuard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

#include <pthread.h>
#include <unistd.h>

// Each case runs in a child process of its own (a death test), with SIGPIPE
// at its default action there: a write that raised it unguarded would end the
// child by the signal instead of its exit code.
namespace
{
// A pipe whose reading end is closed: a write to it breaks.
struct BrokenPipe
{
    BrokenPipe()
    {
        if (pipe(ends) == 0)
            close(ends[0]);
    }
    ~BrokenPipe() { close(ends[1]); }

    // The errno of one write, 0 when it succeeded.
    int write() const
    {
        const char byte = 0;
        return ::write(ends[1], &byte, 1) == 1 ? 0 : errno;
    }

    int ends[2] = {-1, -1};
};

sigset_t brokenPipeOnly()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool brokenPipePending()
{
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

bool brokenPipeBlocked()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

// Exit codes of the child: 0 when every check held, else the first that failed.
int writeUnderGuard(bool blockedBefore, bool pendingBefore)
{
    std::signal(SIGPIPE, SIG_DFL);
    const auto set = brokenPipeOnly();
    if (blockedBefore)
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (pendingBefore)
        pthread_kill(pthread_self(), SIGPIPE);

    BrokenPipe pipe;
    int writeError = 0;
    {
        const platform::BrokenPipeGuard guard;
        writeError = pipe.write();
        if (writeError != EPIPE)
            return 10;
    }
    if (errno != EPIPE)
        return 11; // the guard's own calls changed what the write left
    if (brokenPipeBlocked() != blockedBefore)
        return 12; // the thread's mask is not what it was
    if (brokenPipePending() != pendingBefore)
        return 13; // the write's signal stayed, or the one from before was taken
    if (pendingBefore)
    {
        const timespec noWait{0, 0};
        sigtimedwait(&set, nullptr, &noWait);
    }
    return 0;
}

struct GuardCase
{
    const char* name;
    bool blockedBefore;
    bool pendingBefore;
};

void PrintTo(const GuardCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokenPipeGuardWrite : public ::testing::TestWithParam<GuardCase>
{
};

TEST_P(BrokenPipeGuardWrite, FailsWithEpipeAndLeavesTheThreadsSignalsAsTheyWere)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto& c = GetParam();
    EXPECT_EXIT(std::_Exit(writeUnderGuard(c.blockedBefore, c.pendingBefore)), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Masks, BrokenPipeGuardWrite,
                         ::testing::Values(GuardCase{"SigpipeUnblocked", false, false},
                                           GuardCase{"SigpipeAlreadyBlocked", true, false},
                                           GuardCase{"SigpipeAlreadyPending", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the guard the same write ends the child by the signal: the cases
// above would fail if the guard did nothing.
TEST(BrokenPipeGuard, WithoutItTheSameWriteEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_DFL);
            BrokenPipe pipe;
            pipe.write();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGPIPE), "");
}
} // namespace

#endif
