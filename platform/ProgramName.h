#pragma once

namespace platform
{

// Gives this process the program name that GLib hands out (g_set_prgname),
// before GTK or WebKit start. WebKitGTK names the folders of its website data
// in the user's cache and data folders after it; the browser's helper process
// of JUCE runs from a temporary file with a new random name each time, which
// would make a new pair of folders for every editor ever opened. Linux only;
// does nothing elsewhere or when GLib cannot be loaded.
void setProgramName(const char* name) noexcept;

} // namespace platform
