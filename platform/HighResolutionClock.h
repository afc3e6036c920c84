#pragma once

namespace platform
{

// Milliseconds of the high-resolution performance counter (counter x 1000 /
// counter frequency). Only differences between two readings mean anything.
double getHighResolutionMilliseconds() noexcept;

} // namespace platform
