#pragma once

#include <juce_core/juce_core.h>

// Waits until the file exists; false after timeoutMs. How test processes
// signal each other.
inline bool waitForFile(const juce::File& file, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!file.exists())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep(1);
    }
    return true;
}
