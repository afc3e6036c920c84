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
//
// Threads: the host's audio thread runs only the two process calls; the host
// creates, prepares, releases and destroys the processor and saves and restores
// its state on a thread of its choosing, never during a block; the message
// thread (the editor and what it calls) runs the A/B slots, the settings-record
// apply and the parameter writes. Parameter values cross between them as the
// parameters' atomic raw values.
class KeltoCompAudioProcessor : public juce::AudioProcessor
{
public:
    // Host's thread: buses, parameters and their state, the bank, the pointer
    // cache and the reference snapshot for the A/B slots.
    KeltoCompAudioProcessor();
    ~KeltoCompAudioProcessor() override;

    // Any thread.
    const juce::String getName() const override;
    // Host's thread, no block running: sizes the dry line, prepares the bank
    // and reports the latency when it changed.
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    // Host's thread, no block running: resets the bank and the capture.
    void releaseResources() override;
    // Audio thread: one host block, compressed in place; bypassed, the
    // engines and meters keep running and the block leaves as it came.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    // Message thread.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // The one program is named after the first factory preset, so that hosts
    // list it with a name.
    const juce::String getProgramName(int) override;
    void changeProgramName(int, const juce::String&) override {}

    // Host's thread: the parameter tree as JUCE's XML state block.
    void getStateInformation(juce::MemoryBlock& destData) override;
    // Host's thread: restores a saved block through the migration; a bad
    // block changes nothing.
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Host's thread: keeps the track name for the listening assistant.
    void updateTrackProperties(const TrackProperties& properties) override;
    // Host's thread: mono to mono, stereo to stereo and mono to stereo.
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // The 48 parameters of the description in host order; the constructor's thread.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Message thread: make A or B the active slot, recalling its snapshot.
    void selectSlotA();
    void selectSlotB();
    // Message thread: stores the current state in the slot that is not active.
    void copyToOtherSlot();
    // Any thread: a copy of snapshot that keeps the theme and the UI data of current.
    static juce::ValueTree mergeUiState(const juce::ValueTree& snapshot, const juce::ValueTree& current);
    // Message thread: re-announces every parameter to the host, each in its own gesture.
    void notifyHostOfAllParameters();
    // Message thread: applies a listening result as one undo step, holding
    // the callback lock so that no block runs meanwhile.
    void applySettingsToParameters(const ai::ListenCandidate& settings);
    // Message thread: writes one parameter (real units) inside its own host
    // gesture; unknown ids and non-finite values are skipped.
    void setParameterValue(const juce::String& id, float value);

    DryPath dryPath;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
    EngineBank engineBank;

private:
    // Audio thread: the body of both process calls.
    void processAudioBlock(juce::AudioBuffer<float>& buffer, bool hostBypassed);
    // Constructor only.
    void cacheParameterPointers();
    // Audio thread or prepare: sets the latency when it differs, which tells the host.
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
    // Message thread only (A/B slots).
    juce::ValueTree slotA;
    juce::ValueTree slotB;
    juce::ValueTree referenceState;
    int activeSlot = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeltoCompAudioProcessor)
};
