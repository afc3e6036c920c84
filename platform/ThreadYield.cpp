#include "platform/ThreadYield.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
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
