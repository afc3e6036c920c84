#pragma once

#include "support/TestPlatform.h"

// Without a display JUCE's X11 code falls back to ":0", which may be another
// test's short-lived X server (Xvfb -displayfd takes the lowest free number):
// its exit would end the process that connected to it. A display that cannot
// exist keeps a test that has none headless. Windows has no display variable;
// setting it there changes nothing.
inline constexpr const char* headlessDisplay = ":65000";

inline bool noDisplaySet()
{
    const auto display = test_platform::getVariable("DISPLAY");
    return !display || display->empty();
}
