#pragma once

#include "support/TestPlatform.h"

#include <juce_core/juce_core.h>

// Points the module's user folders (music, roaming application data and
// preferences) at a temporary folder for the whole test process, and for the
// processes it starts, unless the caller named its own. No test then writes
// into the user's real folders, whatever it forgets; tests that need a folder
// of their own still set the variable themselves. The folder goes at the end.
class IsolatedUserFolders
{
public:
    IsolatedUserFolders()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("kelto-tests-" + juce::Uuid().toString()))
    {
        for (const auto& [variable, folder] :
             {std::pair{"KELTO_TEST_MUSIC_DIR", "Music"}, std::pair{"KELTO_TEST_ROAMING_DIR", "Roaming"},
              std::pair{"KELTO_TEST_PREFERENCES_DIR", "Preferences"}})
        {
            const auto given = test_platform::getVariable(variable);
            if (!given || given->empty())
                test_platform::setVariable(variable,
                                           root.getChildFile(folder).getFullPathName().toStdString());
        }
    }

    ~IsolatedUserFolders() { root.deleteRecursively(); }

    IsolatedUserFolders(const IsolatedUserFolders&) = delete;
    IsolatedUserFolders& operator=(const IsolatedUserFolders&) = delete;

private:
    const juce::File root;
};
