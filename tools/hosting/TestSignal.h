#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Test material and level readings for running audio through a plug-in.
namespace kelto_host
{
// A quiet half (-30 dBFS) then a loud half (-3 dBFS) of a sine per channel
// (440 Hz left, 550 Hz right), so that a compressor has something to act on.
juce::AudioBuffer<float> makeTestSignal(int channels, int samples, double sampleRate);

// Deterministic white noise in [-amplitude, amplitude].
juce::AudioBuffer<float> makeNoise(int channels, int samples, float amplitude, juce::int64 seed);

struct Levels
{
    float peakDb = -100.0f; // largest magnitude over all channels, dBFS, floor -100
    float rmsDb = -100.0f;  // RMS over all channels and samples, dBFS, floor -100
};

Levels measureLevels(const juce::AudioBuffer<float>& buffer);

// True when no sample is NaN or infinite.
bool allFinite(const juce::AudioBuffer<float>& buffer);
} // namespace kelto_host
