#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads a VST3 bundle through JUCE's VST3 hosting, as a DAW would, and gives
// the host-side operations that the test host and the host tests share.
// Everything here runs on the message thread.
namespace kelto_host
{
// Descriptions of the classes that the bundle's factory reports.
juce::OwnedArray<juce::PluginDescription> scanBundle(const juce::String& bundlePath);

// Creates an instance of the bundle's first effect; null with an error text on failure.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::String& bundlePath, double sampleRate,
                                                      int blockSize, juce::String& error);

// The bytes that the plug-in's component writes for the host's project
// (IComponent::getState), taken the way a JUCE host stores them.
juce::MemoryBlock getComponentState(juce::AudioPluginInstance& instance);

// Hands bytes to the plug-in's component as a project restore does
// (IComponent::setState, then the controller's setComponentState).
void setComponentState(juce::AudioPluginInstance& instance, const void* data, size_t size);
void setComponentState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state);

// The host parameter with this name, or null.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name);

// Sets a parameter to the value that the plug-in reads from text (a choice
// item, "On"/"Off", a number); false when the plug-in does not show that text
// back for the value it chose.
bool setParameterFromText(juce::AudioProcessorParameter& parameter, const juce::String& text);

// The latency that the plug-in's audio processor reports right now
// (IAudioProcessor::getLatencySamples); -1 when it cannot be asked. The host's
// own getLatencySamples follows it once the change notice has arrived.
int getProcessorLatency(juce::AudioPluginInstance& instance);

// Runs the message loop for about ms milliseconds, so that notices the plug-in
// posts to the message thread (latency, parameter updates) reach the host.
void pumpMessages(int ms);

// Processes a buffer in place, block by block, as the host's audio callback would.
void processInBlocks(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int blockSize);
} // namespace kelto_host
