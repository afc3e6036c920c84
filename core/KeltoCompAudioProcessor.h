#pragma once

#include "core/DryPath.h"
#include "dsp/EngineBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace ai
{
struct ListenCandidate;
}

// The plug-in's audio processor: buses, the 48 parameters and their state, the
// per-block path into the engine bank, saved state and the A/B slots.
class KeltoCompAudioProcessor : public juce::AudioProcessor
{
public:
    KeltoCompAudioProcessor();
    ~KeltoCompAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    // Saved host state: the parameter tree as JUCE's XML state block.
    void getStateInformation(juce::MemoryBlock& destData) override;
    // Restores a saved block through the migration; a bad block changes nothing.
    void setStateInformation(const void* data, int sizeInBytes) override;

    void updateTrackProperties(const TrackProperties& properties) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // The 48 parameters in host order.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // A/B slots: make A or B the active slot, recalling its snapshot.
    void selectSlotA();
    void selectSlotB();
    // Stores the current state in the slot that is not active.
    void copyToOtherSlot();
    // A copy of snapshot that keeps the theme and the UI data of current.
    static juce::ValueTree mergeUiState(const juce::ValueTree& snapshot, const juce::ValueTree& current);
    // Re-announces every parameter to the host, each in its own gesture.
    void notifyHostOfAllParameters();
    // Applies a listening result as one undo step, with no block running meanwhile.
    void applySettingsToParameters(const ai::ListenCandidate& settings);
    // Writes one parameter (real units) inside its own host gesture; unknown ids are skipped.
    void setParameterValue(const juce::String& id, float value);

    DryPath dryPath;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
    EngineBank engineBank;

private:
    void processAudioBlock(juce::AudioBuffer<float>& buffer, bool hostBypassed);
    void cacheParameterPointers();
    void updateLatency(int latency);

    using RawValue = std::atomic<float>*;

    std::array<RawValue, 4> sidechainHpByMode{};
    std::array<RawValue, 4> outputTrimByMode{};
    std::array<RawValue, 4> stereoLinkByMode{};
    RawValue modeValue = nullptr, voxSmoothValue = nullptr, globalBypassValue = nullptr,
             headroomValue = nullptr, fetMixValue = nullptr, optoMixValue = nullptr,
             vcaThresholdValue = nullptr, vcaRatioValue = nullptr, vcaAttackValue = nullptr,
             vcaReleaseValue = nullptr, vcaMakeupValue = nullptr, vcaMixValue = nullptr,
             fetInputValue = nullptr, fetRatioValue = nullptr, fetAttackValue = nullptr,
             fetReleaseValue = nullptr, fetOutputValue = nullptr, optoPeakReductionValue = nullptr,
             optoGainValue = nullptr, optoIsLimitValue = nullptr, voxGateValue = nullptr,
             voxCompValue = nullptr, voxGainValue = nullptr, voxMixValue = nullptr;

public:
    juce::ValueTree slotA;
    juce::ValueTree slotB;
    juce::ValueTree referenceState;
    int activeSlot = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeltoCompAudioProcessor)
};
