#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <functional>

// Runs the work on a thread with a small stack and waits for it: a reader that
// recursed once per nesting level would overflow it where the message
// thread's larger stack might hide the fault.
inline void runOnSmallStack(std::function<void()> work)
{
    struct Worker final : juce::Thread
    {
        explicit Worker(std::function<void()> w) : juce::Thread("small stack", 256 * 1024), work(std::move(w))
        {
        }
        void run() override { work(); }
        std::function<void()> work;
    } worker(std::move(work));
    ASSERT_TRUE(worker.startThread());
    ASSERT_TRUE(worker.waitForThreadToExit(-1));
}
