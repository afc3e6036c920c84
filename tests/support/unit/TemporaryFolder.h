#pragma once

#include <juce_core/juce_core.h>

// A new, empty folder under the system's temporary folder. The name is unique
// across processes, since ctest runs many test processes at once.
inline juce::File createTemporaryFolder(const juce::String& prefix)
{
    auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                      .getChildFile(prefix + "-" + juce::Uuid().toString());
    folder.createDirectory();
    return folder;
}
