/*
 * Drives a plug-in through JUCE's hosting classes and goes below them to the VST3 interfaces where
 * JUCE's view is not enough. Component state travels inside JUCE's own host state, an XML block
 * with Base64 text, so the getter unwraps that block and the setters wrap bytes the same way. The
 * remaining functions work on an instance that loadPlugin has created.
 */
#include "Vst3Host.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wextra", "-Wunused-parameter", "-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace kelto_host
{
namespace
{
// The tags under which a JUCE host keeps a VST3 plug-in's state.
const char* const hostStateTag = "VST3PluginState";
const char* const componentStateTag = "IComponent";
} // namespace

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
    // The description belongs to the found array, which lives until this call has returned.
    return format.createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
}

juce::MemoryBlock getComponentState(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);

    juce::MemoryBlock component;
    // Each step may find nothing: if the host state is not XML or lacks the component element, the
    // result is an empty block.
    if (const auto xml =
            juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int)hostState.getSize()))
        if (const auto* child = xml->getChildByName(componentStateTag))
            component.fromBase64Encoding(child->getAllSubText());
    return component;
}

void setComponentState(juce::AudioPluginInstance& instance, const void* data, size_t size)
{
    juce::XmlElement xml(hostStateTag);
    // JUCE's Base64 form begins with the byte count, so MemoryBlock has to do both the encoding
    // and the decoding.
    xml.createNewChildElement(componentStateTag)
        ->addTextElement(juce::MemoryBlock(data, size).toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(xml, hostState);
    instance.setStateInformation(hostState.getData(), (int)hostState.getSize());
}

void setComponentState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    setComponentState(instance, state.getData(), state.getSize());
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name)
{
    // The first match wins when names repeat. The length limit of 1024 keeps long names from being
    // cut before the comparison.
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(1024) == name)
            return parameter;
    return nullptr;
}

bool setParameterFromText(juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const auto value = parameter.getValueForText(text);
    // The value is converted back to text before anything is set. If "3" is read as a value shown
    // as "3.0", the result is false and the parameter keeps its old value.
    if (parameter.getText(value, 1024) != text)
        return false;
    parameter.setValue(value);
    return true;
}

int getProcessorLatency(juce::AudioPluginInstance& instance)
{
    struct ComponentVisitor : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;
        // Runs during getExtensions for a VST3 instance; otherwise component stays null and the
        // latency is -1. The pointer is borrowed, so it is not released here.
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;
    instance.getExtensions(visitor);
    if (visitor.component == nullptr)
        return -1;

    void* result = nullptr;
    if (visitor.component->queryInterface(Steinberg::Vst::IAudioProcessor::iid, &result) !=
            Steinberg::kResultOk ||
        result == nullptr)
        return -1;

    auto* processor = static_cast<Steinberg::Vst::IAudioProcessor*>(result);
    const auto latency = (int)processor->getLatencySamples();
    // Balances the reference that queryInterface added.
    processor->release();
    return latency;
}

void pumpMessages(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

// blockSize must be positive, since the loop advances by it. The last block may be shorter: 1000
// samples in blocks of 512 run as 512 and 488.
void processInBlocks(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int count = juce::jmin(blockSize, buffer.getNumSamples() - start);
        // This buffer refers to the caller's samples from start onwards without copying, so the
        // output lands in place.
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       count);
        instance.processBlock(block, midi);
        // Keeps MIDI that the plug-in put out from becoming input to the next block.
        midi.clear();
    }
}
} // namespace kelto_host
