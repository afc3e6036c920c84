#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Replaces the whole parameter state with tree and clears the undo history.
// A parameter that tree lacks keeps its current value in an appended PARAM
// child; a child without a value gives its parameter the default.
void replaceParameterState(juce::AudioProcessorValueTreeState& state, const juce::ValueTree& tree);
