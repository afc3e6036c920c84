#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// One factory preset. The mix, trim, sidechain high-pass and link fields are
// shared by the three compressor models: the preset's mode decides which
// model's parameters they feed.
struct FactoryPreset
{
    FactoryPreset() = default;

    // Writes the mode and that mode's parameters (and the older knee and
    // sidechain switch), without gestures or an undo transaction of its own.
    void applyPresetToParameters(juce::AudioProcessorValueTreeState& state) const;

    juce::String name;
    int mode = 1; // 0 VOX, 1 VCA, 2 FET, 3 Opto
    float vcaThreshold = -18.0f;
    float vcaRatio = 4.0f;
    float vcaAttack = 10.0f;
    float vcaRelease = 150.0f;
    float knee = 6.0f;
    float vcaMakeup = 0.0f;
    float mix = 100.0f;
    float outputTrim = 0.0f;
    float headroom = 16.0f;
    bool sidechainEnabled = false;
    float sidechainHp = 60.0f;
    float stereoLink = 100.0f;
    float fetInput = 18.0f;
    int fetRatio = 0; // 0 4:1, 1 8:1, 2 12:1, 3 20:1, 4 All
    float fetAttack = 3.0f;
    float fetRelease = 4.0f;
    float fetOutput = 30.0f;
    float optoPeakReduction = 50.0f;
    float optoGain = 40.0f;
    bool optoIsLimit = false;
    float voxGate = -80.0f;
    float voxComp = 0.0f;
    float voxGain = 0.0f;
    float voxMix = 100.0f;
    bool voxSmooth = false;
};

// Builds the process-wide table of factory presets once; safe from any thread.
void ensureFactoryPresets();

// Appends the 32 factory presets in table order: eight per mode, VOX, VCA,
// FET, Opto, each mode's eight beginning with "Default Settings".
void buildFactoryPresets(std::vector<FactoryPreset>& presets);

// The number of factory presets (32).
int getNumFactoryPresets();

// The factory preset at index (0 to getNumFactoryPresets() - 1).
const FactoryPreset& getFactoryPreset(int index);
