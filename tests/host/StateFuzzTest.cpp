// Bad input to a restore: thousands of random and mutated state blocks from a
// fixed seed. A restore must never crash; one that the rules refuse must leave
// the whole state as it was, and one that they accept must leave a state that
// saves as a readable block with every parameter.

#include "support/HostileXml.h"
#include "support/TestPlatform.h"
#include "support/host/PluginSession.h"

#include <cstring>
#include <iostream>
#include <optional>
#include <set>

namespace
{
constexpr juce::int64 seed = 0x4B4C4331; // "KLC1"
// Under wine a round costs about ten times what it does natively (78 s for
// the 4000 rounds against 8 s). A quarter of the rounds there keeps the
// Windows check's host tests within their time and still reaches both
// outcomes hundreds of times; the native run keeps them all.
const int rounds = test_platform::runsUnderWine() ? 1000 : 4000;
constexpr juce::uint32 stateMagic = 0x21324356;

// The restore rules for a processor block: more than 8 bytes, the magic, a
// positive length, text of at most 64 MB without a document type or entity
// declaration that parses as XML nested at most 32 deep with at most 4,096
// elements of at most 256 attributes, a root tag "Parameters" in any case.
// A text with an instruction after the root starts may be taken or refused
// (JUCE's parser, which these rules ask, would loop on some of them).
enum class Rule
{
    accept,
    refuse,
    either
};

Rule restoreRule(const juce::MemoryBlock& block)
{
    const auto size = (int)block.getSize();
    if (size <= 8)
        return Rule::refuse;
    const auto* bytes = static_cast<const char*>(block.getData());
    if (juce::ByteOrder::littleEndianInt(bytes) != stateMagic)
        return Rule::refuse;
    const auto length = (juce::int32)juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length <= 0)
        return Rule::refuse;
    const auto text = juce::String::fromUTF8(bytes + 8, juce::jmin(size - 8, (int)length));
    if (text.getNumBytesAsUTF8() > 64 * 1024 * 1024 || text.containsIgnoreCase("<!DOCTYPE") ||
        text.containsIgnoreCase("<!ENTITY"))
        return Rule::refuse;
    if (hostile_xml::hasInstructionAfterTheRootStarts(text))
        return Rule::either;
    const auto xml = juce::parseXML(text);
    const bool accept = xml != nullptr && xml->getTagName().equalsIgnoreCase("Parameters") &&
                        hostile_xml::elementDepth(*xml) <= 32 && hostile_xml::elementCount(*xml) <= 4096 &&
                        hostile_xml::mostAttributes(*xml) <= 256;
    return accept ? Rule::accept : Rule::refuse;
}

class Mutator
{
public:
    explicit Mutator(juce::int64 s) : random(s) {}

    juce::MemoryBlock next(const std::vector<juce::MemoryBlock>& bases)
    {
        const auto& base = bases[(size_t)random.nextInt((int)bases.size())];
        switch (random.nextInt(7))
        {
            case 0:
                return flipBytes(base);
            case 1:
                return truncate(base);
            case 2:
                return changeLength(base);
            case 3:
                return mutateXml(base, true);
            case 4:
                return mutateXml(base, false);
            case 5:
                return randomBytes();
            default:
                return changeMagic(base);
        }
    }

private:
    juce::Random random;

    juce::MemoryBlock flipBytes(juce::MemoryBlock block)
    {
        auto* bytes = static_cast<juce::uint8*>(block.getData());
        for (int i = 1 + random.nextInt(8); --i >= 0;)
            bytes[random.nextInt((int)block.getSize())] ^= (juce::uint8)(1 << random.nextInt(8));
        return block;
    }

    juce::MemoryBlock truncate(const juce::MemoryBlock& block)
    {
        return {block.getData(), (size_t)random.nextInt((int)block.getSize())};
    }

    juce::MemoryBlock changeLength(juce::MemoryBlock block)
    {
        const auto textSize = (juce::int32)block.getSize() - 9;
        const juce::int32 choices[] = {0,
                                       -1,
                                       std::numeric_limits<juce::int32>::min(),
                                       std::numeric_limits<juce::int32>::max(),
                                       1,
                                       textSize + 1,
                                       textSize - 1,
                                       random.nextInt(juce::jmax(1, textSize)),
                                       random.nextInt()};
        const auto length = choices[random.nextInt((int)std::size(choices))];
        auto* bytes = static_cast<juce::uint8*>(block.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (juce::uint8)((juce::uint32)length >> (8 * i));
        return block;
    }

    juce::MemoryBlock changeMagic(juce::MemoryBlock block)
    {
        static_cast<juce::uint8*>(block.getData())[random.nextInt(4)] = (juce::uint8)random.nextInt(256);
        return block;
    }

    juce::MemoryBlock randomBytes()
    {
        juce::MemoryBlock block((size_t)random.nextInt(300));
        random.fillBitsRandomly(block.getData(), block.getSize());
        if (block.getSize() >= 8 && random.nextBool())
        {
            juce::MemoryOutputStream header;
            header.writeInt((int)stateMagic);
            header.writeInt((int)block.getSize() - 9);
            block.copyFrom(header.getData(), 0, 8);
        }
        return block;
    }

    juce::String junkValue()
    {
        const char* values[] = {"nan",
                                "inf",
                                "-inf",
                                "1e39",
                                "-1e300",
                                "",
                                "abc",
                                "0x10",
                                "  5  ",
                                "1,5",
                                "&amp;",
                                "\xe4\xb8\xad",
                                "99999999999999999999"};
        return juce::String::fromUTF8(values[random.nextInt((int)std::size(values))]);
    }

    // Edits the XML text, then writes a block around it with a matching length
    // field, or with the base block's when fixLength is false.
    juce::MemoryBlock mutateXml(const juce::MemoryBlock& base, bool fixLength)
    {
        auto text =
            juce::String::fromUTF8(static_cast<const char*>(base.getData()) + 8, (int)base.getSize() - 9);

        for (int edits = 1 + random.nextInt(3); --edits >= 0;)
        {
            const int at = random.nextInt(juce::jmax(1, text.length()));
            switch (random.nextInt(10))
            {
                case 0:
                    text = text.replaceSection(at, 1 + random.nextInt(40), {});
                    break;
                case 8:
                {
                    // Instructions, comments and CDATA sections, anywhere.
                    const auto& pieces = hostile_xml::markupPieces();
                    text = text.replaceSection(at, 0, pieces[(size_t)random.nextInt((int)pieces.size())]);
                    break;
                }
                case 1:
                {
                    const char* pieces[] = {"<",
                                            ">",
                                            "/>",
                                            "</PARAM>",
                                            "\"",
                                            "=",
                                            "&",
                                            "&#0;",
                                            "<!--",
                                            "]]>",
                                            "<PARAM id=\"mode\" value=\"2\"/>",
                                            "<?xml"};
                    text = text.replaceSection(at, 0, pieces[random.nextInt((int)std::size(pieces))]);
                    break;
                }
                case 2:
                {
                    const int length = random.nextInt(200);
                    text = text.replaceSection(at, 0, text.substring(at, at + length));
                    break;
                }
                case 3:
                {
                    // Replace one attribute value with junk.
                    const int quote = text.indexOf(at, "value=\"");
                    if (quote >= 0)
                    {
                        const int start = quote + 7, end = text.indexOf(start, "\"");
                        if (end > start)
                            text = text.replaceSection(start, end - start, junkValue());
                    }
                    break;
                }
                case 4:
                {
                    const char* roots[] = {"parameters", "PARAMETERS",  "State",
                                           "Parameter",  "Parameters2", "PARAM"};
                    text = text.replace("Parameters", roots[random.nextInt((int)std::size(roots))]);
                    break;
                }
                case 5:
                {
                    const int depth = random.nextBool() ? random.nextInt(40) : random.nextInt(3000);
                    auto nested = juce::String::repeatedString("<n>", depth);
                    if (random.nextBool())
                        nested << juce::String::repeatedString("</n>", depth);
                    text = text.replaceSection(at, 0, nested);
                    break;
                }
                case 6:
                {
                    // Declarations, and references to what they declare.
                    const char* declarations[] = {"<!DOCTYPE Parameters [<!ENTITY e \"2\">]>",
                                                  "<!DOCTYPE Parameters>",
                                                  "<!ENTITY e \"&e;&e;\">",
                                                  "<!doctype x SYSTEM \"/etc/hostname\">"};
                    const auto declaration = declarations[random.nextInt((int)std::size(declarations))];
                    text = random.nextBool() ? text.replaceSection(0, 0, declaration)
                                             : text.replaceSection(at, 0, declaration);
                    text = text.replace("value=\"2\"", "value=\"&e;\"");
                    break;
                }
                case 7:
                {
                    // A very long attribute value, of text or of references.
                    const int quote = text.indexOf(at, "=\"");
                    if (quote >= 0)
                        text = text.replaceSection(quote + 2, 0,
                                                   juce::String::repeatedString(random.nextBool() ? "x" : "&amp;",
                                                                                20000 + random.nextInt(100000)));
                    break;
                }
                default:
                    text = text.replace("id=\"", random.nextBool() ? "id=\"x" : "ID=\"");
                    break;
            }
        }

        auto block = kelto_host::makeStateBlock(text);
        if (!fixLength)
            block.copyFrom(static_cast<const char*>(base.getData()) + 4, 4, 4);
        return block;
    }
};

// JUCE's VST3 client ends a component state with its trailer: an int64 0, its
// private data (a value tree holding the host's bypass), an int64 with the
// private data's size, then the tag.
constexpr char trailerTag[] = "JUCEPrivateData";
constexpr size_t trailerTagSize = sizeof(trailerTag) - 1;
constexpr size_t trailerFixedBytes = trailerTagSize + 2 * sizeof(juce::int64);

// A component state as the client writes it, with the host's bypass in its
// private data and this value in the trailer's size field (the true size when
// none is given).
juce::MemoryBlock withClientTrailer(const juce::MemoryBlock& processorBlock, bool bypass,
                                    std::optional<juce::uint64> sizeField = {})
{
    juce::ValueTree privateData(trailerTag);
    privateData.setProperty("Bypass", bypass, nullptr);
    juce::MemoryOutputStream tree;
    privateData.writeToStream(tree);

    juce::MemoryOutputStream out;
    out.write(processorBlock.getData(), processorBlock.getSize());
    out.writeInt64(0);
    out.write(tree.getData(), tree.getDataSize());
    out.writeInt64((juce::int64)sizeField.value_or((juce::uint64)tree.getDataSize()));
    out << trailerTag;
    return out.getMemoryBlock();
}

// The host's bypass as the component state's trailer holds it; false when the
// state has no trailer or its private data does not say.
bool clientBypass(const juce::MemoryBlock& componentState)
{
    const auto client = kelto_host::splitComponentState(componentState).clientData;
    if (client.getSize() <= trailerFixedBytes)
        return false;
    const auto* privateData = static_cast<const char*>(client.getData()) + sizeof(juce::int64);
    const auto privateSize = client.getSize() - trailerFixedBytes;
    return (bool)juce::ValueTree::readFromData(privateData, privateSize).getProperty("Bypass", false);
}

// The same state with its trailer's size field replaced.
juce::MemoryBlock withSizeField(juce::MemoryBlock componentState, juce::uint64 size)
{
    auto* field = static_cast<char*>(componentState.getData()) + componentState.getSize() - trailerTagSize -
                  sizeof(juce::uint64);
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian(size);
    std::memcpy(field, &littleEndian, sizeof(littleEndian));
    return componentState;
}

class StateFuzz : public PluginSession
{
protected:
    static std::vector<float> hostValues()
    {
        std::vector<float> values;
        for (auto* p : plugin().getParameters())
            values.push_back(p->getValue());
        return values;
    }

    // Host values compared bit for bit, so that a value that is not a number
    // compares equal to itself.
    static bool sameValues(const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    }

    // An accepted block leaves a state that saves as a readable block naming
    // every parameter.
    static void expectSoundState(const juce::MemoryBlock& saved)
    {
        const auto xml = kelto_host::readStateXml(saved);
        ASSERT_NE(xml, nullptr);
        EXPECT_TRUE(xml->hasTagName("Parameters"));

        std::set<juce::String> ids;
        for (const auto* child : xml->getChildIterator())
            ids.insert(child->getStringAttribute("id"));
        for (auto* id : {"mode", "vox_smooth", "global_bypass", "fet_mix", "opto_stereo_link", "theme"})
            EXPECT_TRUE(ids.contains(id)) << id;
    }

    std::vector<juce::MemoryBlock> baseBlocks()
    {
        std::vector<juce::MemoryBlock> bases{processorBlock()};

        restoreWithValues({{"mode", 3}, {"opto_gain", 55}, {"vox_smooth", 1}, {"fet_ratio", 2}});
        auto tree = stateTree();
        tree.setProperty("ui_preset_name", "Fuzz", nullptr);
        tree.setProperty("ui_web_config", "{\"scale\":1.25}", nullptr);
        bases.push_back(kelto_host::makeStateBlock(*tree.createXml()));

        bases.push_back(kelto_host::makeStateBlock(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Parameters><PARAM id=\"mode\" value=\"2\"/>"
            "<PARAM id=\"mix\" value=\"40\"/><PARAM id=\"output_trim\" value=\"-2\"/></Parameters>"));
        return bases;
    }
};
} // namespace

TEST_F(StateFuzz, RandomAndMutatedBlocksNeverCrashAndRefusalsChangeNothing)
{
    const auto bases = baseBlocks();
    const auto defaults = processorBlock();
    Mutator mutator(seed);

    int accepted = 0, refused = 0, instructionsTaken = 0, instructionsRefused = 0;
    for (int round = 0; round < rounds; ++round)
    {
        const auto block = mutator.next(bases);
        const auto rule = restoreRule(block);

        const auto before = componentState();
        const auto valuesBefore = hostValues();
        kelto_host::setComponentState(plugin(), block);
        const auto after = componentState();

        if (rule == Rule::either)
        {
            if (after != before)
            {
                ++instructionsTaken;
                expectSoundState(kelto_host::splitComponentState(after).processorBlock);
                kelto_host::setComponentState(plugin(), defaults);
            }
            else
                ++instructionsRefused;
        }
        else if (rule == Rule::accept)
        {
            ++accepted;
            expectSoundState(kelto_host::splitComponentState(after).processorBlock);
            kelto_host::setComponentState(plugin(), defaults);
        }
        else
        {
            ++refused;
            EXPECT_EQ(after, before) << "a refused block changed the state";
            EXPECT_TRUE(sameValues(hostValues(), valuesBefore)) << "a refused block changed a parameter";
        }

        if (HasFailure())
        {
            ADD_FAILURE() << "round " << round << ", block of " << block.getSize() << " bytes beginning "
                          << juce::String::toHexString(block.getData(), juce::jmin(64, (int)block.getSize()));
            break;
        }
        if (round % 200 == 0)
            kelto_host::pumpMessages(1);
    }

    // The mutations reach both outcomes often enough to mean something.
    EXPECT_GT(accepted, rounds / 10);
    EXPECT_GT(refused, rounds / 3);
    EXPECT_GT(instructionsTaken, 0);
    EXPECT_GT(instructionsRefused, 0);
}

// Documents that the parser alone would take (or choke on): each is refused at
// once, without the memory an expansion or the stack a deep nesting would take,
// and leaves the whole state as it was.
TEST_F(StateFuzz, HostileDocumentsAreRefusedAndChangeNothing)
{
    const juce::TemporaryFile scratch;
    ASSERT_TRUE(scratch.getFile().createDirectory());
    restoreWithValues({{"mode", 3}, {"opto_gain", 55}});

    for (const auto& document : hostile_xml::refusedDocuments(scratch.getFile()))
    {
        const auto before = componentState();
        const auto valuesBefore = hostValues();
        const auto memoryBefore = hostile_xml::peakResidentBytes();

        kelto_host::setComponentState(plugin(), kelto_host::makeStateBlock(document.text));

        EXPECT_LT(hostile_xml::peakResidentBytes() - memoryBefore, hostile_xml::memoryAllowance) << document.what;
        EXPECT_EQ(componentState(), before) << document.what;
        EXPECT_TRUE(sameValues(hostValues(), valuesBefore)) << document.what;
    }
    scratch.getFile().deleteRecursively();
}

// A long value is no attack: it is taken as it is, at the memory it needs.
TEST_F(StateFuzz, VeryLongAttributeValueIsTakenAsItIs)
{
    auto tree = stateTree();
    const auto longName = "&<\"" + juce::String::repeatedString("x", 1000000);
    tree.setProperty("ui_preset_name", longName, nullptr);
    const auto memoryBefore = hostile_xml::peakResidentBytes();

    restoreBlock(kelto_host::makeStateBlock(*tree.createXml()));

    EXPECT_EQ(stateTree()["ui_preset_name"].toString(), longName);
    EXPECT_LT(hostile_xml::peakResidentBytes() - memoryBefore, hostile_xml::memoryAllowance);
}

// Trailers whose size field lies: the client must not take the size on trust
// (a read before or far beyond the state), and the processor's block, which is
// intact, is still restored. The lying trailer counts as no private data, so
// the host's bypass that it holds does not arrive.
TEST_F(StateFuzz, TrailerWhoseSizeDoesNotFitIsLeftOutAndTheBlockStillRestores)
{
    const auto defaults = componentState();
    ASSERT_FALSE(clientBypass(defaults));

    restoreWithValues({{"mode", 3}, {"opto_gain", 55}, {"vox_smooth", 1}});
    const auto block = processorBlock();
    const auto honest = withClientTrailer(block, true);
    kelto_host::setComponentState(plugin(), honest);
    ASSERT_TRUE(clientBypass(componentState())) << "a true trailer brings the host's bypass";

    const auto trueSize = (juce::uint64)(honest.getSize() - block.getSize() - trailerFixedBytes);
    const auto mostThatFits = (juce::uint64)(honest.getSize() - trailerFixedBytes);
    const struct
    {
        const char* what;
        juce::uint64 size;
    } sizes[] = {
        {"zero", 0},
        {"one", 1},
        {"smaller by one", trueSize - 1},
        {"half", trueSize / 2},
        {"just over what fits", mostThatFits + 1},
        {"the whole state", (juce::uint64)honest.getSize()},
        {"a little over the state", (juce::uint64)honest.getSize() + 1857},
        {"2^31 - 1", 0x7fffffffu},
        {"2^32 + the true size", (1ull << 32) + trueSize},
        {"2^63", 1ull << 63},
        {"2^64 - 16", ~0ull - 15},
        {"2^64 - 1", ~0ull},
    };

    for (const auto& [what, size] : sizes)
    {
        SCOPED_TRACE(what);
        kelto_host::setComponentState(plugin(), defaults);
        ASSERT_NE(processorBlock(), block);

        kelto_host::setComponentState(plugin(), withSizeField(honest, size));

        const auto after = componentState();
        EXPECT_EQ(kelto_host::splitComponentState(after).processorBlock, block);
        EXPECT_FALSE(clientBypass(after));
        EXPECT_EQ(parameter("Compressor Mode").getCurrentValueAsText(), "Opto");
    }
}

// Every single-bit flip of a real saved state (processor block and trailer),
// each through the component's setState on one loaded instance: none may
// crash, every restore leaves a state that saves whole, and a flip in the
// trailer never costs the processor's block.
TEST_F(StateFuzz, EverySingleBitFlipOfASavedStateRestoresSafely)
{
    const auto defaults = componentState();

    // A state as a session leaves it: a setting and the editor's properties.
    restoreWithValues({{"mode", 2}, {"fet_input", 31.5}, {"fet_ratio", 3}, {"theme", 1}});
    auto tree = stateTree();
    tree.setProperty("ui_web_config", "{\"language\":\"zh\",\"scale\":1.25,\"tips\":true,\"history\":true}",
                     nullptr);
    tree.setProperty("ui_preset_name", "Drum Bus", nullptr);
    tree.setProperty("listen_target_gr", 6, nullptr);
    restoreBlock(kelto_host::makeStateBlock(*tree.createXml()));
    const auto saved = componentState();
    const auto block = kelto_host::splitComponentState(saved).processorBlock;
    ASSERT_LT(block.getSize(), saved.getSize());

    const auto started = juce::Time::getMillisecondCounterHiRes();
    size_t flips = 0;
    for (size_t byte = 0; byte < saved.getSize() && !HasFailure(); ++byte)
    {
        const bool inTrailer = byte >= block.getSize();
        for (int bit = 0; bit < 8 && !HasFailure(); ++bit)
        {
            auto flipped = saved;
            static_cast<juce::uint8*>(flipped.getData())[byte] ^= (juce::uint8)(1 << bit);

            // So that a restore of the block shows.
            if (inTrailer)
                kelto_host::setComponentState(plugin(), defaults);

            kelto_host::setComponentState(plugin(), flipped);
            ++flips;

            const auto after = kelto_host::splitComponentState(componentState()).processorBlock;
            expectSoundState(after);
            if (inTrailer)
            {
                EXPECT_EQ(after, block);
            }
            if (HasFailure())
                ADD_FAILURE() << "bit " << bit << " of byte " << byte << " of " << saved.getSize();
            if (flips % 512 == 0)
                kelto_host::pumpMessages(1);
        }
    }

    EXPECT_EQ(flips, saved.getSize() * 8);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    RecordProperty("flips", (int)flips);
    RecordProperty("seconds", juce::String(seconds, 1).toStdString());
    std::cout << flips << " flips in " << juce::String(seconds, 1) << " s\n";
}
