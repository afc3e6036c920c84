#pragma once

#include <juce_core/juce_core.h>

namespace platform
{

// The user's music folder: the shell's "My Music" folder on Windows; elsewhere
// the XDG music folder ($XDG_MUSIC_DIR, then the XDG_MUSIC_DIR entry of the
// user-dirs file, then ~/Music). An empty File when it cannot be determined.
// On every platform a non-empty KELTO_TEST_MUSIC_DIR names it instead, so that
// tests never touch the user's own folder.
juce::File getUserMusicFolder();

// The user's roaming application-data folder: the shell's roaming AppData
// folder on Windows; elsewhere the XDG configuration folder ($XDG_CONFIG_HOME
// when absolute, else ~/.config). An empty File when it cannot be determined.
// On every platform a non-empty KELTO_TEST_ROAMING_DIR names it instead.
juce::File getRoamingAppDataFolder();

// The value of an environment variable of this process; empty when unset.
juce::String getEnvironmentValue(const char* name);

} // namespace platform
