#pragma once

namespace platform
{

// Whether the embedded browser has somewhere to show itself. Linux: JUCE's
// WebKit browser runs in a helper process that draws on the X display named
// by DISPLAY and has no other (no fallback, no Wayland), and it quits at once
// when that display cannot be opened; this opens it and closes it again.
// Windows: always true. Message thread.
bool canOpenBrowserDisplay() noexcept;

} // namespace platform
