/*
 * Cuts a component state into the processor's bytes and the client's trailer, working backwards
 * from the end, and builds or parses the processor's part.
 */
#include "StateBlock.h"

#include <cstring>

namespace kelto_host
{
namespace
{
constexpr char clientTrailerTag[] = "JUCEPrivateData";
constexpr size_t clientTrailerTagSize = sizeof(clientTrailerTag) - 1;
constexpr juce::uint32 stateMagic = 0x21324356;
} // namespace

ComponentStateParts splitComponentState(const juce::MemoryBlock& componentState)
{
    // Trailer: int64 0, the private data, int64 its size, then the tag.
    const auto size = componentState.getSize();
    const auto* bytes = static_cast<const char*>(componentState.getData());
    size_t processorSize = size;

    // The smallest trailer is the 15-byte tag plus two 8-byte integers, 31 bytes; a shorter state
    // skips the reads, which would start before the block.
    if (size >= clientTrailerTagSize + 2 * sizeof(juce::int64) &&
        std::memcmp(bytes + size - clientTrailerTagSize, clientTrailerTag, clientTrailerTagSize) == 0)
    {
        juce::uint64 privateSize = 0;
        std::memcpy(&privateSize, bytes + size - clientTrailerTagSize - sizeof(juce::uint64),
                    sizeof(privateSize));
        privateSize = juce::ByteOrder::swapIfBigEndian(privateSize);

        const auto trailerSize = clientTrailerTagSize + 2 * sizeof(juce::int64) + privateSize;
        // Testing privateSize by itself first rejects a huge stored value that would wrap the sum
        // round to a small one. With 100 bytes in all and a private size of 9, the trailer takes
        // 40 and the processor keeps 60. A size that does not fit leaves everything to the
        // processor.
        if (privateSize <= size && trailerSize <= size)
            processorSize = size - (size_t)trailerSize;
    }

    ComponentStateParts parts;
    parts.processorBlock.append(bytes, processorSize);
    parts.clientData.append(bytes + processorSize, size - processorSize);
    return parts;
}

juce::MemoryBlock makeStateBlock(const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt((int)stateMagic);
    // The length counts UTF-8 bytes, not characters, and leaves out the closing zero.
    out.writeInt((int)xmlText.getNumBytesAsUTF8());
    out.write(xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte(0);
    return out.getMemoryBlock();
}

juce::MemoryBlock makeStateBlock(const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    return block;
}

std::unique_ptr<juce::XmlElement> readStateXml(const juce::MemoryBlock& processorBlock)
{
    return juce::AudioProcessor::getXmlFromBinary(processorBlock.getData(), (int)processorBlock.getSize());
}
} // namespace kelto_host
