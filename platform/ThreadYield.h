#pragma once

namespace platform
{

// Gives up the rest of the calling thread's time slice, so that another ready
// thread (the holder of a spin lock, say) can run. Returns at once when no
// other thread is waiting.
void yieldThread() noexcept;

} // namespace platform
