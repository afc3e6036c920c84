#pragma once

#include "core/DryPath.h"
#include "core/EngineBank.h"
#include "core/ParameterDescription.h"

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

    // Audio thread: the current real value of a parameter, by a relaxed load.
    float rawValue(Param::Index index) const noexcept
    {
        return rawValues[(size_t)index]->load(std::memory_order_relaxed);
    }

    // Audio thread: a mode's settings value, read from its parameters.
    template <typename Settings> Settings readSettings() const noexcept;

    // Raw-value pointers of every parameter, by Param index, taken once at construction.
    std::array<std::atomic<float>*, Param::count> rawValues{};

public:
    juce::ValueTree slotA;
    juce::ValueTree slotB;
    juce::ValueTree referenceState;
    int activeSlot = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeltoCompAudioProcessor)
};
