#include "Vst3Host.h"

namespace kelto_host
{
juce::OwnedArray<juce::PluginDescription> scanBundle(const juce::String& bundlePath)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundlePath);
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::String& bundlePath, double sampleRate,
                                                      int blockSize, juce::String& error)
{
    auto found = scanBundle(bundlePath);
    if (found.isEmpty())
    {
        error = "no VST3 class found in " + bundlePath;
        return nullptr;
    }
    juce::VST3PluginFormat format;
    return format.createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
}
} // namespace kelto_host
