#pragma once

#include "StateBlock.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

// The built bundle and the test host program, as the build passes them in.
juce::File builtBundle();
juce::File hostTool();

// A fresh instance of the built module through JUCE's VST3 hosting; fails the
// current test (and returns null) when it cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin(double sampleRate = 48000.0, int blockSize = 512);

// Runs the message loop until the host reports this latency (the plug-in's
// notice reaches it through the message thread); false after two seconds.
bool waitForLatency(juce::AudioProcessor& host, int expected);

// Counts the latency changes that reach the host, and their values.
class LatencyWatcher : public juce::AudioProcessorListener
{
public:
    explicit LatencyWatcher(juce::AudioProcessor& processor);
    ~LatencyWatcher() override;

    std::vector<int> notices; // the host's latency after each change notice

    void audioProcessorChanged(juce::AudioProcessor* processor, const ChangeDetails& details) override;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}

private:
    juce::AudioProcessor& processor;
};

// Suites share one loaded instance, put back into its state as loaded (stereo
// buses, every parameter at its default, host bypass off, not prepared) before
// each test.
class PluginSession : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;

    static juce::AudioPluginInstance& plugin();

    // The host parameter of this name; fails the test when there is none.
    static juce::AudioProcessorParameter& parameter(const juce::String& name);

    // Sets a parameter from its text as the host would (it reaches the
    // processor with the next block); fails the test when the text is refused.
    static void setText(const juce::String& name, const juce::String& text);

    // The processor's own state block, as its component saves it now.
    static juce::MemoryBlock processorBlock();

    // The full component state (processor block and client trailer).
    static juce::MemoryBlock componentState();

    // The parameter tree of the current processor block.
    static juce::ValueTree stateTree();

    // Hands a processor block to the component, as a project restore does.
    static void restoreBlock(const juce::MemoryBlock& block);

    // Restores the current state with these parameter values (real units) in
    // place, the way a saved project brings them back before playback.
    static void restoreWithValues(const std::vector<std::pair<juce::String, double>>& values);

    // The "value" of the PARAM child with this id, or void.
    static juce::var valueOf(const juce::ValueTree& tree, const juce::String& id);

private:
    static std::unique_ptr<juce::AudioPluginInstance> instance;
    static juce::MemoryBlock loadedState;
};
