/*
 * Tries a real connection to the X display through Xlib loaded at run time; a missing name,
 * library, symbol or connection gives false.
 */
#include "platform/BrowserDisplay.h"

#if defined(__linux__)
#include <cstdlib>

#include <dlfcn.h>
#endif

namespace platform
{

bool canOpenBrowserDisplay() noexcept
{
#if defined(__linux__)
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return false;

    // JUCE opens Xlib at run time too: the module does not link it.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xlib == nullptr)
        return false;

    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    const auto open = reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseDisplay>(dlsym(xlib, "XCloseDisplay"));
    bool opened = false;
    // Both functions must be found first, so that no connection is opened that could not be
    // closed.
    if (open != nullptr && close != nullptr)
        if (void* display = open(name))
        {
            opened = true;
            close(display);
        }
    // Comes last because close points into this library.
    dlclose(xlib);
    return opened;
#else
    return true;
#endif
}

} // namespace platform
