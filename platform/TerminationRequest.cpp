#include "platform/TerminationRequest.h"

#if !defined(_WIN32)
#include <csignal>
#include <unistd.h>
#endif

namespace platform
{

#if !defined(_WIN32)
namespace
{
// Only async-signal-safe calls here: _exit runs no handlers and no destructors.
void exitNow(int signalNumber)
{
    _exit(128 + signalNumber);
}
} // namespace
#endif

void exitOnTerminationRequest() noexcept
{
#if !defined(_WIN32)
    struct sigaction action{};
    action.sa_handler = exitNow;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

} // namespace platform
