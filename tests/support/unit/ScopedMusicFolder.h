#pragma once

#include "support/unit/ScopedVariable.h"
#include "support/unit/TemporaryFolder.h"

// Points the user's music folder (and with it the user preset folder) at a
// fresh temporary folder while it lives; puts the old setting back after.
class ScopedMusicFolder
{
public:
    ScopedMusicFolder() : root(createTemporaryFolder("kelto-music"))
    {
        variable.set(music().getFullPathName());
    }

    ~ScopedMusicFolder() { root.deleteRecursively(); }

    juce::File music() const { return root.getChildFile("Music"); }
    juce::File presetFolder() const { return music().getChildFile("Kelto Comp").getChildFile("Presets"); }
    juce::File presetFile(const juce::String& name) const
    {
        return presetFolder().getChildFile(name + ".comppreset");
    }

    ScopedMusicFolder(const ScopedMusicFolder&) = delete;
    ScopedMusicFolder& operator=(const ScopedMusicFolder&) = delete;

private:
    juce::File root;
    ScopedVariable variable{"KELTO_TEST_MUSIC_DIR"};
};
