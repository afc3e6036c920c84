#include "platform/BrowserPin.h"

#if defined(_WIN32)
#include "platform/WindowsApi.h"
#elif defined(__linux__)
#include <dlfcn.h>

#include <initializer_list>
#endif

namespace platform
{

void keepEmbeddedBrowserLoaded() noexcept
{
#if defined(_WIN32)
    // The address of this function names the module it lives in.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&keepEmbeddedBrowserLoaded), &self);
#elif defined(__linux__)
    // The names JUCE's WebKit backend opens: WebKitGTK 4.1 or 4.0 with its
    // JavaScript engine and HTTP library, GTK and GLib. RTLD_NOLOAD only
    // changes the flags of a library that is already there; the extra
    // reference is given back at once, the never-unload mark stays.
    for (const char* name : {"libwebkit2gtk-4.1.so.0", "libjavascriptcoregtk-4.1.so.0", "libsoup-3.0.so.0",
                             "libwebkit2gtk-4.0.so.37", "libjavascriptcoregtk-4.0.so.18", "libsoup-2.4.so.1",
                             "libgtk-3.so.0", "libglib-2.0.so.0"})
        if (void* library = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(library);
#endif
}

} // namespace platform
