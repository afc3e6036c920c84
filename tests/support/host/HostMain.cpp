#include "support/HeadlessDisplay.h"
#include "support/IsolatedUserFolders.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The module's own JUCE opens the display too, and so does the test host
    // that some tests start: all of them inherit this.
    if (noDisplaySet())
        test_platform::setVariable("DISPLAY", headlessDisplay);
    // The module loaded in this process, and the test host started by some
    // tests, keep presets and preferences in the user's folders.
    const IsolatedUserFolders userFolders;
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
