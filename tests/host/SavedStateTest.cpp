// The state a host keeps in its projects: the block's bytes, its round trip
// through a fresh instance, the migration of older states and the blocks that
// a restore must ignore.

#include "support/host/PluginSession.h"

#include <set>

namespace
{
// Checks saved state from both sides: the bytes and XML that a session gives out, and what it
// holds after a block is put in. Older or damaged states are built as text or bytes by small
// helpers, restored through the session, then read back from the value tree, from the component
// state or from the host's parameters. The table-driven tests run many blocks through one session,
// so state carries over from row to row and has to be reset or put back between them. The two id
// tables fix the expected set of parameters and the order in which the migration appends.
const char* const parameterIds[] = {
    "mode",
    "threshold",
    "ratio",
    "attack",
    "release",
    "knee",
    "makeup",
    "mix",
    "output_trim",
    "headroom",
    "fet_input",
    "fet_ratio",
    "fet_attack",
    "fet_release",
    "fet_output",
    "opto_peak_reduction",
    "opto_gain",
    "opto_is_limit",
    "vca_threshold",
    "vca_ratio",
    "vca_attack",
    "vca_release",
    "vca_makeup",
    "vca_sidechain_hp",
    "vca_mix",
    "vox_gate",
    "vox_comp",
    "vox_gain",
    "vox_mix",
    "sidechain_enabled",
    "sidechain_hp",
    "stereo_link",
    "in_out_link",
    "auto_gain",
    "oversample",
    "theme",
    "global_bypass",
    "fet_mix",
    "opto_mix",
    "fet_sidechain_hp",
    "opto_sidechain_hp",
    "fet_output_trim",
    "fet_stereo_link",
    "vca_output_trim",
    "vca_stereo_link",
    "opto_output_trim",
    "opto_stereo_link",
    "vox_smooth",
};

// The migration's targets in the order it appends them.
const char* const migratedIds[] = {"vox_smooth",       "fet_mix",           "opto_mix",
                                   "fet_sidechain_hp", "opto_sidechain_hp", "fet_output_trim",
                                   "fet_stereo_link",  "vca_output_trim",   "vca_stereo_link",
                                   "opto_output_trim", "opto_stereo_link"};

// The caller must make sure that four bytes exist at the offset, since nothing here checks the
// block's size.
std::uint32_t readLittleEndian(const juce::MemoryBlock& block, size_t offset)
{
    // The lowest byte comes first on any machine: bytes 2A 01 00 00 give 0x12A, which is 298.
    return juce::ByteOrder::littleEndianInt(static_cast<const char*>(block.getData()) + offset);
}

// A state as an older version wrote it: the given PARAM children only.
juce::String olderState(const std::vector<std::pair<const char*, const char*>>& children,
                        const char* rootTag = "Parameters")
{
    juce::XmlElement root(rootTag);
    for (const auto& [id, value] : children)
    {
        // The root owns the child it creates, so the raw pointer needs no delete and is valid
        // while the root lives.
        auto* child = root.createNewChildElement("PARAM");
        child->setAttribute("id", id);
        child->setAttribute("value", value);
    }
    // Single-line output matches the saved form, which the first test requires to have no line
    // break.
    return root.toString(juce::XmlElement::TextFormat().singleLine());
}

// Keeps order and duplicates, which a set would lose; the test of the appended children compares
// positions.
std::vector<juce::String> childIds(const juce::ValueTree& tree)
{
    std::vector<juce::String> ids;
    for (const auto& child : tree)
        ids.push_back(child.getProperty("id").toString());
    return ids;
}

using SavedState = PluginSession;
} // namespace

TEST_F(SavedState, BlockIsMagicLengthTextAndZero)
{
    const auto block = processorBlock();
    // An assertion that stops the test, because the reads below need the 8 header bytes and the
    // final zero, and size minus 9 would wrap around on a shorter block. More than 9 bytes also
    // means that the text is not empty.
    ASSERT_GT(block.getSize(), 9u);

    const auto* bytes = static_cast<const std::uint8_t*>(block.getData());
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x43);
    EXPECT_EQ(bytes[2], 0x32);
    EXPECT_EQ(bytes[3], 0x21);

    const auto length = readLittleEndian(block, 4);
    // The length counts the text's bytes alone, without the 8 header bytes and the closing zero: a
    // block of 109 bytes must say 100.
    EXPECT_EQ(length, block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, (int)length);
    EXPECT_TRUE(text.startsWith("<?xml")) << text.substring(0, 40);
    EXPECT_FALSE(text.containsChar('\n'));
}

TEST_F(SavedState, ClientDataFollowsTheBlock)
{
    const auto parts = kelto_host::splitComponentState(componentState());
    EXPECT_FALSE(parts.clientData.isEmpty());
    // The length field agrees with the size of the split-off part, so the cut lies right after the
    // block's zero and no client byte is counted in.
    EXPECT_EQ(readLittleEndian(parts.processorBlock, 4), parts.processorBlock.getSize() - 9);
}

TEST_F(SavedState, RootParametersHoldsOneParamPerParameter)
{
    const auto xml = kelto_host::readStateXml(processorBlock());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Parameters");

    std::set<juce::String> seen;
    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_EQ(child->getTagName(), "PARAM");
        EXPECT_TRUE(child->hasAttribute("value")) << child->getStringAttribute("id");
        seen.insert(child->getStringAttribute("id"));
    }
    // The set drops repeated ids, so the count is needed as well: 48 children with 48 different
    // ids means one child for each parameter.
    EXPECT_EQ(xml->getNumChildElements(), 48);

    std::set<juce::String> expected(std::begin(parameterIds), std::end(parameterIds));
    EXPECT_EQ(seen, expected);
}

TEST_F(SavedState, FreshInstanceRestoresValuesAndRootPropertiesExactly)
{
    auto tree = stateTree();
    tree.setProperty("ui_preset_name", "Drum Bus", nullptr);
    tree.setProperty("listen_target_gr", 6.5, nullptr);
    // Naming std::pair in the first element sets the type of the list; the plain braces after it
    // convert to that type.
    for (const auto& [id, value] : {std::pair{"mode", 2.0},
                                    {"fet_input", 31.5},
                                    {"fet_ratio", 3.0},
                                    {"vca_threshold", -22.4},
                                    {"vox_smooth", 1.0},
                                    {"theme", 1.0}})
        tree.getChildWithProperty("id", id).setProperty("value", value, nullptr);
    restoreBlock(kelto_host::makeStateBlock(*tree.createXml()));

    // Taken from the first instance after its own restore, so the comparison below is between two
    // blocks that the plugin wrote, not with the one built by hand here.
    const auto saved = processorBlock();
    auto fresh = loadBuiltPlugin();
    ASSERT_NE(fresh, nullptr);
    kelto_host::setComponentState(*fresh, saved);
    kelto_host::pumpMessages(5);

    const auto again = kelto_host::splitComponentState(kelto_host::getComponentState(*fresh)).processorBlock;
    EXPECT_EQ(again, saved);

    const auto restored = juce::ValueTree::fromXml(*kelto_host::readStateXml(again));
    EXPECT_EQ(restored.getProperty("ui_preset_name").toString(), "Drum Bus");
    EXPECT_DOUBLE_EQ((double)restored.getProperty("listen_target_gr"), 6.5);
    EXPECT_EQ(kelto_host::findParameter(*fresh, "Compressor Mode")->getCurrentValueAsText(), "FET");
    EXPECT_EQ(kelto_host::findParameter(*fresh, "FET Ratio")->getCurrentValueAsText(), "20:1");
    // 31.5 has an exact binary form, so equality can be asked for. -22.4 has none, and a pass
    // through float can change its last digits, hence the tolerance on the next check.
    EXPECT_DOUBLE_EQ((double)valueOf(restored, "fet_input"), 31.5);
    EXPECT_NEAR((double)valueOf(restored, "vca_threshold"), -22.4, 1e-5);
}

namespace
{
// One row of the migration table. Ids that a row does not list under its expected values are not
// checked for that row.
struct MigrationCase
{
    const char* label;
    // Values are text, as they stand in the XML attributes, so the restore has to convert them.
    std::vector<std::pair<const char*, const char*>> older;
    std::vector<std::pair<const char*, double>> expected;
};

// A target missing from the older state takes its source's value, or a default if the source is
// missing too; a target already there wins. In the third row fet_mix stays 30 while opto_mix,
// which is absent, takes 50 from mix.
const MigrationCase migrationCases[] = {
    {"mix seeds both mixes", {{"mode", "2"}, {"mix", "50"}}, {{"fet_mix", 50}, {"opto_mix", 50}}},
    {"no mix gives the default", {{"mode", "2"}}, {{"fet_mix", 100}, {"opto_mix", 100}}},
    {"a present target is kept", {{"fet_mix", "30"}, {"mix", "50"}}, {{"fet_mix", 30}, {"opto_mix", 50}}},
    {"no smooth switch means off", {{"mode", "0"}}, {{"vox_smooth", 0}}},
    {"trim and link seed every model",
     {{"output_trim", "-3"}, {"stereo_link", "80"}},
     {{"fet_output_trim", -3},
      {"vca_output_trim", -3},
      {"opto_output_trim", -3},
      {"fet_stereo_link", 80},
      {"vca_stereo_link", 80},
      {"opto_stereo_link", 80}}},
    {"side-chain frequency seeds FET and Opto",
     {{"sidechain_hp", "120"}},
     {{"fet_sidechain_hp", 120}, {"opto_sidechain_hp", 120}}},
    {"no sources give the defaults",
     {{"threshold", "-30"}},
     {{"fet_sidechain_hp", 60},
      {"opto_sidechain_hp", 60},
      {"vca_output_trim", 0},
      {"opto_stereo_link", 100}}},
};

// Current values that no migration row produces, so that a row that does not
// run shows as the value kept.
const std::vector<std::pair<juce::String, double>> awayFromMigration{
    {"vox_smooth", 1},          {"fet_mix", 10},         {"opto_mix", 10},         {"fet_sidechain_hp", 500},
    {"opto_sidechain_hp", 500}, {"fet_output_trim", 9},  {"vca_output_trim", 9},   {"opto_output_trim", 9},
    {"fet_stereo_link", 20},    {"vca_stereo_link", 20}, {"opto_stereo_link", 20}, {"vca_sidechain_hp", 700}};
} // namespace

TEST_F(SavedState, OlderStatesGainThePerModeParameters)
{
    for (const auto& c : migrationCases)
    {
        SCOPED_TRACE(c.label);
        // Needed before every row, since the session keeps the last row's result. The row before
        // the last has no output_trim either, so the 0 that the last row expects for
        // vca_output_trim could otherwise be left over.
        restoreWithValues(awayFromMigration);
        restoreBlock(kelto_host::makeStateBlock(olderState(c.older)));

        const auto tree = stateTree();
        for (const auto& [id, value] : c.expected)
            EXPECT_NEAR((double)valueOf(tree, id), value, 1e-6) << id;
    }
}

TEST_F(SavedState, MigrationLeavesTheVcaSideChainAlone)
{
    // Sets vca_sidechain_hp to 700 first. The older state names neither that id nor a value of
    // 700, so reading 700 afterwards shows that it took neither the 120 nor a default.
    restoreWithValues(awayFromMigration);
    restoreBlock(kelto_host::makeStateBlock(olderState({{"sidechain_hp", "120"}})));
    EXPECT_NEAR((double)valueOf(stateTree(), "vca_sidechain_hp"), 700, 1e-6);
}

TEST_F(SavedState, MigratedValuesReachTheHost)
{
    restoreWithValues(awayFromMigration);
    restoreBlock(kelto_host::makeStateBlock(olderState({{"mix", "42"}, {"output_trim", "-6"}})));
    // The host's value is normalised, so it is turned into display text and the leading number is
    // parsed from that; a unit after the number does not matter.
    EXPECT_NEAR(parameter("OPTO MIX").getText(parameter("OPTO MIX").getValue(), 64).getDoubleValue(), 42,
                1e-4);
    EXPECT_NEAR(
        parameter("VCA OUTPUT TRIM").getText(parameter("VCA OUTPUT TRIM").getValue(), 64).getDoubleValue(),
        -6, 1e-4);
    // The older state has no vox_smooth and the value before was 1, so "Off" shows that a migrated
    // default reaches the host too.
    EXPECT_EQ(parameter("LEV Smooth").getCurrentValueAsText(), "Off");
}

TEST_F(SavedState, AppendedChildrenFollowTheOlderOnesInTableOrder)
{
    // mix stands before knee here, the reverse of the order in parameterIds, so a restore that
    // sorted the children by that table would fail.
    const std::vector<std::pair<const char*, const char*>> older{{"mode", "3"}, {"mix", "70"}, {"knee", "4"}};
    restoreBlock(kelto_host::makeStateBlock(olderState(older)));

    const auto ids = childIds(stateTree());
    std::vector<juce::String> expectedStart;
    for (const auto& [id, value] : older)
        expectedStart.push_back(id);
    for (const auto* id : migratedIds)
        expectedStart.push_back(id);

    // Guards the iterator range below, which needs 3 older and 11 migrated ids, 14 in all.
    // Children after these are left unchecked.
    ASSERT_GE(ids.size(), expectedStart.size());
    EXPECT_EQ(std::vector<juce::String>(ids.begin(), ids.begin() + (long)expectedStart.size()),
              expectedStart);
}

namespace
{
// A block that would change the state visibly if it were taken.
juce::String changingXml(const char* rootTag = "Parameters")
{
    juce::XmlElement root(rootTag);
    // A property on the root beside the children's values, so that a restore taking either part
    // can be noticed.
    root.setAttribute("ui_preset_name", "Should Not Arrive");
    for (const auto& [id, value] : {std::pair{"mode", "3"}, {"opto_gain", "77"}, {"vox_smooth", "1"}})
    {
        auto* child = root.createNewChildElement("PARAM");
        child->setAttribute("id", id);
        child->setAttribute("value", value);
    }
    return root.toString(juce::XmlElement::TextFormat().singleLine());
}

// The block with its little-endian length field replaced.
juce::MemoryBlock withLength(juce::MemoryBlock block, std::uint32_t length)
{
    // The block was passed by value, so the caller's copy keeps its length. It must hold at least
    // 8 bytes.
    auto* bytes = static_cast<std::uint8_t*>(block.getData());
    // Writes bytes 4 to 7, lowest first: 0x80000000 becomes 00 00 00 80.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (std::uint8_t)(length >> (8 * i));
    return block;
}

juce::MemoryBlock truncated(const juce::MemoryBlock& block, size_t size)
{
    // The smaller size is used, so a request beyond the end copies the whole block instead of
    // reading past it.
    return juce::MemoryBlock(block.getData(), juce::jmin(size, block.getSize()));
}

// Takes the length as given instead of deriving it from the text, so the two may disagree.
juce::MemoryBlock rawBlock(std::uint32_t magic, std::int32_t length, const juce::String& text)
{
    juce::MemoryOutputStream out;
    // writeInt puts the low byte first, so 0x21324356 comes out as 56 43 32 21, the bytes that the
    // first test expects.
    out.writeInt((int)magic);
    out.writeInt(length);
    out << text;
    out.writeByte(0);
    return out.getMemoryBlock();
}

struct RestoreCase
{
    const char* label;
    juce::MemoryBlock block;
    // True if the block must replace the state, false if the whole component state must stay byte
    // for byte the same.
    bool accepted;
};

std::vector<RestoreCase> restoreCases()
{
    const auto good = kelto_host::makeStateBlock(changingXml());
    const auto text = changingXml();
    const auto textSize = (std::int32_t)text.getNumBytesAsUTF8();

    auto wrongMagic = good;
    // Flips one bit, 0x56 to 0x57, and leaves the rest of the block valid, so the magic alone
    // decides the refusal.
    static_cast<std::uint8_t*>(wrongMagic.getData())[0] ^= 0x01;

    // Drops the closing zero and puts an unfinished tag in its place. With the length set to the
    // text's own size the junk lies outside the text; a reader that took all the bytes would meet
    // broken XML.
    juce::MemoryBlock trailingJunk(good.getData(), good.getSize() - 1);
    trailingJunk.append("<junk", 5);
    trailingJunk = withLength(trailingJunk, (std::uint32_t)textSize);

    // The length is read as signed: 0xFFFFFFFF is -1 and is refused, while 0x7FFFFFFF is positive
    // and is cut to the data present. The root tag is compared whole but without regard to case,
    // so "parameters" passes and "MyParameters" does not.
    return {
        {"the block as saved", good, true},
        {"a root tag in other case", kelto_host::makeStateBlock(changingXml("parameters")), true},
        {"a length beyond the data", withLength(good, 0x7FFFFFFF), true},
        {"a length that stops before trailing bytes", trailingJunk, true},
        {"empty", juce::MemoryBlock(), false},
        {"four bytes", truncated(good, 4), false},
        {"eight bytes", truncated(good, 8), false},
        {"a wrong magic", wrongMagic, false},
        {"a length of 0", withLength(good, 0), false},
        {"a length of -1", withLength(good, 0xFFFFFFFF), false},
        {"the most negative length", withLength(good, 0x80000000), false},
        {"text that is no XML", rawBlock(0x21324356, 13, "not xml at all"), false},
        {"XML cut short", truncated(good, 8 + (size_t)textSize / 2), false},
        {"an empty document", rawBlock(0x21324356, 1, " "), false},
        {"another root tag", kelto_host::makeStateBlock(changingXml("State")), false},
        {"a root tag with a prefix", kelto_host::makeStateBlock(changingXml("MyParameters")), false},
    };
}
} // namespace

TEST_F(SavedState, RestoreTakesGoodBlocksAndIgnoresBadOnes)
{
    for (const auto& c : restoreCases())
    {
        SCOPED_TRACE(c.label);
        // Taken anew for each case, both to compare with after a refusal and to put back after an
        // accepted block.
        const auto before = componentState();
        restoreBlock(c.block);
        const auto after = componentState();

        if (c.accepted)
        {
            const auto tree = stateTree();
            EXPECT_EQ(tree.getProperty("ui_preset_name").toString(), "Should Not Arrive");
            EXPECT_EQ((int)valueOf(tree, "mode"), 3);
            EXPECT_EQ(parameter("Compressor Mode").getCurrentValueAsText(), "Opto");
            // Puts the earlier state back. Without it the mode would stay at Opto, so the refused
            // cases would fail their check for VCA and a later accepted case could pass on
            // leftover values.
            restoreBlock(kelto_host::splitComponentState(before).processorBlock);
        }
        else
        {
            // Compares the whole component state, client data included, not just the processor's
            // block.
            EXPECT_EQ(after, before);
            EXPECT_EQ(parameter("Compressor Mode").getCurrentValueAsText(), "VCA");
        }
    }
}
