#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Loads a VST3 bundle through JUCE's VST3 hosting, as a DAW would.
namespace kelto_host
{
// Descriptions of the classes that the bundle's factory reports.
juce::OwnedArray<juce::PluginDescription> scanBundle(const juce::String& bundlePath);

// Creates an instance of the bundle's first effect; null with an error text on failure.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::String& bundlePath, double sampleRate,
                                                      int blockSize, juce::String& error);
} // namespace kelto_host
