#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// User presets: one "*.comppreset" file per preset, holding the whole
// parameter state as XML, in "Kelto Comp/Presets" in the user's music folder.

// The preset folder, created when nothing exists there yet. An empty File when
// the user's music folder cannot be determined.
juce::File getPresetDirectory();

// Writes the current state as the preset name (replacing a file of that name);
// true when the file was written.
bool saveUserPreset(const juce::String& name, juce::AudioProcessorValueTreeState& state);

// Replaces the whole state (and with it the undo history) by the preset's
// content, migrated from older versions; false leaves the state unchanged.
bool loadUserPreset(const juce::String& name, juce::AudioProcessorValueTreeState& state);

// The names of the preset files directly in the preset folder, in listing order.
juce::StringArray listUserPresets();
