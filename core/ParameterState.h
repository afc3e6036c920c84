#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Replaces the whole parameter state with tree and clears the undo history.
// A parameter that tree lacks keeps its current value, and its appended PARAM
// child carries that value, so that the next saved state still holds it.
void replaceParameterState(juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree);
