#pragma once

namespace platform
{

// Makes a request to terminate this process (SIGTERM) end it as a normal exit
// at once, instead of a death by the signal. For a helper process whose parent
// waits for its exit and tells the two apart. Does nothing where termination
// requests are not signals (Windows).
void exitOnTerminationRequest() noexcept;

} // namespace platform
