/*
 * Compares a stored JSON snapshot with what the editor's own builders return for a live processor.
 * The schema test walks getParameterIds() and checks fields, choices and default values; the
 * preset test walks buildPresetList() in order. Both load the snapshot from the path compiled in
 * as KELTO_PAGE_SNAPSHOT.
 */
#include "editor/StateObject.h"

#include "core/KeltoCompAudioProcessor.h"
#include "editor/PageParameters.h"
#include "support/unit/ScopedMusicFolder.h"

#include <gtest/gtest.h>

// The page's preview answers from a snapshot written by the page build; it
// must describe the same parameters, defaults and factory presets as the
// module's own replies.
namespace
{
// A file that is missing or holds no valid JSON gives a void value here, so callers have to check
// what they got before they index into it.
juce::var loadSnapshot()
{
    const juce::File file(KELTO_PAGE_SNAPSHOT);
    return juce::JSON::parse(file.loadFileAsString());
}

// Reduces a preset to three properties set in a fixed order, so that equal presets print as equal
// text whatever other fields either side carries.
juce::var nameAndModeOf(const juce::var& preset)
{
    auto* o = new juce::DynamicObject();
    o->setProperty("id", preset["id"]);
    o->setProperty("name", preset["name"]);
    o->setProperty("mode", preset["mode"]);
    return juce::var(o);
}
} // namespace

TEST(PageSnapshot, SchemaMatchesTheModulesSchemaExactly)
{
    KeltoCompAudioProcessor processor;
    const auto snapshot = loadSnapshot();
    ASSERT_TRUE(snapshot.isObject()) << KELTO_PAGE_SNAPSHOT;
    const auto expected = buildParameterSchema(processor);
    const auto actual = snapshot["schema"];

    for (const auto& id : getParameterIds())
    {
        const juce::Identifier key(id);
        ASSERT_TRUE(actual.hasProperty(key)) << id;
        // Converting to double lets an integer such as 1 in the JSON equal 1.0 from the module.
        for (const auto* field : {"min", "max", "step", "skew", "initial"})
            EXPECT_EQ((double)actual[key][field], (double)expected[key][field]) << id << " " << field;
        EXPECT_EQ(juce::JSON::toString(actual[key]["choices"]), juce::JSON::toString(expected[key]["choices"])) << id;
        EXPECT_EQ((double)snapshot["values"][key], (double)expected[key]["initial"]) << id;
    }
    // The loop above notices only missing ids; the count catches extra ones in the snapshot.
    EXPECT_EQ(actual.getDynamicObject()->getProperties().size(), getParameterIds().size());
}

TEST(PageSnapshot, FactoryPresetsMatchTheModulesList)
{
    ScopedMusicFolder music; // no user presets
    const auto snapshot = loadSnapshot();
    const auto expected = buildPresetList();
    const auto* actual = snapshot["presets"].getArray();
    ASSERT_NE(actual, nullptr);
    // Fatal, because the loop indexes both lists by the size of the first.
    ASSERT_EQ(actual->size(), expected.size());
    for (int i = 0; i < actual->size(); ++i)
        EXPECT_EQ(juce::JSON::toString(nameAndModeOf((*actual)[i])), juce::JSON::toString(nameAndModeOf(expected[i])))
            << i;
}
