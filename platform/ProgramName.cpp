#include "platform/ProgramName.h"

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace platform
{

void setProgramName(const char* name) noexcept
{
#if defined(__linux__)
    // The name lives in GLib: the library must stay loaded for it to last. It
    // is the one JUCE's browser code opens next, so it stays anyway.
    void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_NODELETE);
    if (glib == nullptr)
        return;
    using SetPrgname = void (*)(const char*);
    if (const auto set = reinterpret_cast<SetPrgname>(dlsym(glib, "g_set_prgname")))
        set(name);
    dlclose(glib);
#else
    (void)name;
#endif
}

} // namespace platform
