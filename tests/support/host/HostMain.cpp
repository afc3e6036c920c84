#include "support/HeadlessDisplay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The module's own JUCE opens the display too, and so does the test host
    // that some tests start: all of them inherit this.
    if (noDisplaySet())
        setenv("DISPLAY", headlessDisplay, 1);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
