#pragma once

#include "editor/UiPreferencesStore.h"

#include <juce_data_structures/juce_data_structures.h>

// Assembling the editor's user-interface configuration when it opens.
namespace UiConfig
{
inline const juce::Identifier webConfigProperty{"ui_web_config"};
inline const juce::Identifier historyVisibleProperty{"ui_history_visible"};
inline const juce::Identifier presetNameProperty{"ui_preset_name"};

// The configuration from, in rising order of precedence: the state's stored
// "ui_web_config" (used when it is a JSON object), the settings file of older
// versions and the state's "ui_history_visible" for the keys it lacks, the
// theme parameter for "theme", and every valid value of the preferences file.
// oldSettings may be null (no such file).
juce::var assemble(const juce::ValueTree& state, const juce::PropertiesFile* oldSettings, float themeRawValue,
                   UiPreferencesStore& preferences);

// "scale" clamped to 0.85 .. 1.5 when it is a finite number, else 1.
float scaleFrom(const juce::var& uiConfig);

// The configuration as JSON on one line, at most 15 decimal places.
juce::String toOneLineJson(const juce::var& uiConfig);

// Writes the configuration into "ui_web_config" without undo; nothing when
// the tree is invalid. Listeners hear of it only when the text changed.
void writeToState(juce::ValueTree state, const juce::var& uiConfig);
} // namespace UiConfig
