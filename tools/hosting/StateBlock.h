#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's saved state as the host sees it: the processor's XML state
// block (magic "VC2!", length, UTF-8 text, a zero byte), followed in the
// component state by the private data of JUCE's VST3 client.
namespace kelto_host
{
struct ComponentStateParts
{
    juce::MemoryBlock processorBlock; // what the processor's getStateInformation wrote
    juce::MemoryBlock clientData;     // the VST3 client's trailer, empty when there is none
};

// Splits a component state where the client's trailer begins (it ends with
// "JUCEPrivateData"); a state without a trailer is all processor block.
ComponentStateParts splitComponentState(const juce::MemoryBlock& componentState);

// A block laid out as JUCE's copyXmlToBinary does, around the given text.
juce::MemoryBlock makeStateBlock(const juce::String& xmlText);

// The block of an XML element written on one line, as the processor saves it.
juce::MemoryBlock makeStateBlock(const juce::XmlElement& xml);

// The XML that a processor block holds, read as the processor reads it; null
// when the block is refused (too short, wrong magic, bad length, bad XML).
std::unique_ptr<juce::XmlElement> readStateXml(const juce::MemoryBlock& processorBlock);
} // namespace kelto_host
