/*
 * Runs small parameter trees through migrateLegacyState and checks the tree that comes back. The
 * tests build a tree of id and value children, migrate it, then read the result by id through
 * valueOf or as an ordered list through idsInOrder. Together they pin which ids are filled in,
 * where they land, and which inputs count as a source.
 */
#include "core/StateMigration.h"
#include "core/ParameterState.h"
#include "support/unit/ParameterTrees.h"

#include <gtest/gtest.h>

namespace
{
// Returns the first match among direct children; nested groups are not entered, so a value deeper
// in the tree cannot satisfy a check.
juce::var valueOf(const juce::ValueTree& tree, const juce::String& id)
{
    for (auto child : tree)
        if (child.getProperty("id").toString() == id)
            return child.getProperty("value");
    return {};
}

juce::StringArray idsInOrder(const juce::ValueTree& tree)
{
    juce::StringArray ids;
    for (auto child : tree)
        ids.add(child.getProperty("id").toString());
    return ids;
}
} // namespace

TEST(StateMigration, FillsMissingPerModeIdsFromSharedIds)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        std::vector<std::pair<const char*, double>> expected;
    };
    // Ids that a row does not list go unchecked. In the "existing target" row fet_mix stays 30,
    // while the absent opto_mix takes 50 from mix.
    const Case cases[] = {
        {"mix 50 seeds both mixes", stateWith({{"mix", 50.0}}), {{"fet_mix", 50}, {"opto_mix", 50}}},
        {"no sources give defaults",
         stateWith({}),
         {{"vox_smooth", 0},
          {"fet_mix", 100},
          {"opto_mix", 100},
          {"fet_sidechain_hp", 60},
          {"opto_sidechain_hp", 60},
          {"fet_output_trim", 0},
          {"fet_stereo_link", 100},
          {"vca_output_trim", 0},
          {"vca_stereo_link", 100},
          {"opto_output_trim", 0},
          {"opto_stereo_link", 100}}},
        {"existing target is kept",
         stateWith({{"fet_mix", 30.0}, {"mix", 50.0}}),
         {{"fet_mix", 30}, {"opto_mix", 50}}},
        {"trim and link",
         stateWith({{"output_trim", -3.0}, {"stereo_link", 80.0}}),
         {{"fet_output_trim", -3},
          {"vca_output_trim", -3},
          {"opto_output_trim", -3},
          {"fet_stereo_link", 80},
          {"vca_stereo_link", 80},
          {"opto_stereo_link", 80}}},
        {"sidechain",
         stateWith({{"sidechain_hp", 120.0}}),
         {{"fet_sidechain_hp", 120}, {"opto_sidechain_hp", 120}}},
    };

    for (const auto& c : cases)
    {
        // A ValueTree is a handle to shared data, so the deep copy keeps the migration from
        // changing the table's own tree.
        const auto migrated = migrateLegacyState(c.tree.createCopy());
        for (const auto& [id, value] : c.expected)
            EXPECT_DOUBLE_EQ((double)valueOf(migrated, id), value) << c.name << ": " << id;
    }
}

TEST(StateMigration, AppendsAfterExistingChildrenInRowOrderAndCopiesValuesUnchanged)
{
    // After a restore from XML every value is a string; it is copied as it is.
    auto tree = stateWith({{"mode", "2"}, {"mix", "42.5"}, {"vox_smooth", "1"}, {"fet_mix", "10"}});
    const auto migrated = migrateLegacyState(tree);

    // The first four ids are the input in its own order, the other nine are the additions.
    EXPECT_EQ(idsInOrder(migrated).joinIntoString(","),
              "mode,mix,vox_smooth,fet_mix,opto_mix,fet_sidechain_hp,opto_sidechain_hp,fet_output_trim,"
              "fet_stereo_link,vca_output_trim,vca_stereo_link,opto_output_trim,opto_stereo_link");
    // A double 42.5 would print the same text, so the type is checked on its own.
    EXPECT_TRUE(valueOf(migrated, "opto_mix").isString());
    EXPECT_EQ(valueOf(migrated, "opto_mix").toString(), "42.5");
    EXPECT_EQ(valueOf(migrated, "vox_smooth").toString(), "1");

    // A complete state gains nothing.
    const auto again = migrateLegacyState(migrated.createCopy());
    EXPECT_EQ(again.getNumChildren(), migrated.getNumChildren());
}

TEST(StateMigration, LooksOnlyAtDirectChildrenAndComparesIdsExactly)
{
    // The decoys differ from the default of 100: a result of 20 would mean that case was ignored,
    // 30 that the nested group was searched.
    auto tree = stateWith({{"MIX", 20.0}});
    juce::ValueTree nested("GROUP");
    nested.appendChild(param("mix", 30.0), nullptr);
    nested.appendChild(param("fet_mix", 30.0), nullptr);
    tree.appendChild(nested, nullptr);

    const auto migrated = migrateLegacyState(tree);
    EXPECT_DOUBLE_EQ((double)valueOf(migrated, "fet_mix"), 100.0);
    EXPECT_DOUBLE_EQ((double)valueOf(migrated, "opto_mix"), 100.0);
}

TEST(StateMigration, SourceWithoutAValueGivesTheDefault)
{
    // Built by hand to leave out the value property: the id matches, yet 100 is expected and not
    // an empty value copied across.
    juce::ValueTree tree("Parameters");
    juce::ValueTree bare("PARAM");
    bare.setProperty("id", "mix", nullptr);
    tree.appendChild(bare, nullptr);

    const auto migrated = migrateLegacyState(tree);
    EXPECT_DOUBLE_EQ((double)valueOf(migrated, "fet_mix"), 100.0);
}
