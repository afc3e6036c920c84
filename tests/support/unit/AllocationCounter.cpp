/*
 * Replaces the global operator new and delete so that allocations raise a thread-local total while
 * counting is switched on for their thread. ScopedAllocationCounter flips that switch and reports
 * how far the total has moved since its construction. Plain forms pair malloc with free, and
 * aligned forms pair the two test_platform functions.
 */
#include "support/unit/AllocationCounter.h"
#include "support/TestPlatform.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingOnThisThread = false;
thread_local std::size_t allocationsOnThisThread = 0;

void* allocate(std::size_t size)
{
    if (countingOnThisThread)
        ++allocationsOnThisThread;
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (countingOnThisThread)
        ++allocationsOnThisThread;
    if (void* p = test_platform::allocateAligned(size, static_cast<std::size_t>(alignment)))
        return p;
    throw std::bad_alloc();
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter()
    : start(allocationsOnThisThread), wasCounting(countingOnThisThread)
{
    countingOnThisThread = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    // Restoring the earlier state keeps an outer scope counting. If the outer scope sees 2
    // allocations and a nested one 1, the nested count is 1 and the outer 3.
    countingOnThisThread = wasCounting;
}

std::size_t ScopedAllocationCounter::count() const
{
    // Both values must come from the same thread, so call this on the one that constructed the
    // counter.
    return allocationsOnThisThread - start;
}

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program, so failure becomes null; the
    // attempt has still been counted.
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    test_platform::freeAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    test_platform::freeAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    test_platform::freeAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    test_platform::freeAligned(p);
}
