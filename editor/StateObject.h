#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class KeltoCompAudioProcessor;

// The JSON values that tell the page what to show: the state object, the
// parameter schema and the preset list. Each call builds a fresh value from
// the processor's live state; nothing is cached. Message thread.

// What the editor adds to the processor's state in every state object.
struct EditorStateView
{
    const juce::var& uiConfig;               // deep-copied into "ui"
    const juce::var& listen;                 // placed under "listen" as given
    const juce::String& presetName;          // "preset"
    const std::vector<float>& cleanValues;   // baseline of "dirty"
};

// The normalised value of every processor parameter but the theme, in the
// processor's order: the values against which "dirty" is judged.
std::vector<float> captureParameterValues(KeltoCompAudioProcessor& processor);

// True unless both lists have the same length and equal entries; NaN is
// never equal.
bool parameterValuesDiffer(const std::vector<float>& a, const std::vector<float>& b);

// {"values", "ui", "listen", "preset", "dirty", "canUndo", "canRedo", "ab"}.
juce::var buildStateObject(KeltoCompAudioProcessor& processor, const EditorStateView& editor);

// One entry per page parameter: {"min", "max", "step", "skew", "initial"},
// with "choices" for choice parameters.
juce::var buildParameterSchema(KeltoCompAudioProcessor& processor);

// The factory presets in table order, then the user presets in the folder's
// listing order; each {"id", "name", "mode", "user"}.
juce::var buildPresetList();

// The page id of factory preset index, "factory:" followed by the index.
juce::String factoryPresetId(int index);
