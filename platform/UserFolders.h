#pragma once

#include <juce_core/juce_core.h>

namespace platform
{

// The user's music folder: the shell's "My Music" folder on Windows; elsewhere
// the XDG music folder ($XDG_MUSIC_DIR, then the XDG_MUSIC_DIR entry of the
// user-dirs file, then ~/Music). An empty File when it cannot be determined.
juce::File getUserMusicFolder();

} // namespace platform
