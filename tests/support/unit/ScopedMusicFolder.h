#pragma once

#include "support/unit/TemporaryFolder.h"

#include <cstdlib>
#include <optional>
#include <string>

// Points the user's music folder (and with it the user preset folder) at a
// fresh temporary folder while it lives; puts the old setting back after.
class ScopedMusicFolder
{
public:
    ScopedMusicFolder() : root(createTemporaryFolder("kelto-music"))
    {
        if (const char* old = std::getenv("XDG_MUSIC_DIR"))
            saved = old;
        setenv("XDG_MUSIC_DIR", music().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedMusicFolder()
    {
        if (saved)
            setenv("XDG_MUSIC_DIR", saved->c_str(), 1);
        else
            unsetenv("XDG_MUSIC_DIR");
        root.deleteRecursively();
    }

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
    std::optional<std::string> saved;
};
