#pragma once

#include <cstddef>

// Counts heap allocations made on the calling thread while a scope is open.
// The test binary replaces the global allocation functions to do so.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    // Allocations made on this thread since construction.
    std::size_t count() const;

private:
    std::size_t start;
    bool wasCounting;
};
