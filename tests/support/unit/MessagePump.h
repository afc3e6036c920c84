#pragma once

#include <juce_events/juce_events.h>

namespace juce::detail
{
// JUCE's message loop step; declared here because JUCE keeps it internal.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce::detail

// Runs the message loop on this (the message) thread for about ms milliseconds,
// so that timers and async callbacks fire.
inline void pumpMessages(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)ms;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
}
