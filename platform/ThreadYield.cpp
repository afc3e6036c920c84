#include "platform/ThreadYield.h"

#if defined(_WIN32)
#include "platform/WindowsApi.h"
#else
#include <thread>
#endif

namespace platform
{

void yieldThread() noexcept
{
#if defined(_WIN32)
    // Sleep(0) hands the slice to any ready thread of at least equal priority.
    Sleep(0);
#else
    std::this_thread::yield();
#endif
}

} // namespace platform
