#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if defined(__linux__)
#include <dlfcn.h>

// The editor tests create JUCE's WebKit browser. At shutdown JUCE closes the
// WebKit and GTK libraries while their worker threads may still run, which
// crashes the process after every test has passed. Opened once more here,
// never to be unloaded, they stay until the process ends.
static void keepBrowserLibrariesLoaded()
{
    for (const char* name : {"libwebkit2gtk-4.1.so.0", "libjavascriptcoregtk-4.1.so.0", "libsoup-3.0.so.0",
                             "libwebkit2gtk-4.0.so.37", "libjavascriptcoregtk-4.0.so.18", "libsoup-2.4.so.1",
                             "libgtk-3.so.0", "libglib-2.0.so.0"})
        dlopen(name, RTLD_LAZY | RTLD_NODELETE); // a library that is not installed is simply skipped
}
#else
static void keepBrowserLibrariesLoaded() {}
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    keepBrowserLibrariesLoaded();
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
