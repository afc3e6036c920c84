/*
 * Reads a monotonic counter and scales its ticks to milliseconds as a double.
 */
#include "platform/HighResolutionClock.h"

#if defined(_WIN32)
#include "platform/WindowsApi.h"
#else
#include <chrono>
#endif

namespace platform
{

double getHighResolutionMilliseconds() noexcept
{
#if defined(_WIN32)
    LARGE_INTEGER counter{}, frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
#else
    using Clock = std::chrono::steady_clock;
    const auto ticks = Clock::now().time_since_epoch().count();
    // Converting before multiplying avoids integer overflow; with a period of 1/1000000000 s,
    // 2500000 ticks give 2.5 ms.
    return (double)ticks * 1000.0 * (double)Clock::period::num / (double)Clock::period::den;
#endif
}

} // namespace platform
