/*
 * Tests the three values made for the editor's page: the state object, the parameter schema and
 * the preset list. The first two are built from a real KeltoCompAudioProcessor, the last from the
 * factory table and the folder of user presets, and all are checked down to key order and value
 * type. The StateObject tests share a fixture that holds the inputs of buildStateObject; a test
 * changes an input, builds again and looks at what followed. The preset tests create a
 * ScopedMusicFolder before they save or list anything.
 */
#include "editor/StateObject.h"

#include "core/FactoryPresets.h"
#include "core/KeltoCompAudioProcessor.h"
#include "core/UserPresets.h"
#include "editor/PageParameters.h"
#include "support/unit/JsonValues.h"
#include "support/unit/ScopedMusicFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace
{
// GoogleTest constructs a new fixture for each test, so parameters, slots and history changed in
// one test do not reach the next.
class StateObject : public ::testing::Test
{
protected:
    // Gathers the members as they are at the moment of the call, so a test has to build again to
    // see a later change.
    juce::var build() { return buildStateObject(processor, {uiConfig, listen, presetName, cleanValues}); }
    bool dirty() { return (bool)build()["dirty"]; }
    // Takes the value in the parameter's own units, not normalized to 0..1. The parameter's grid
    // may still move it.
    void set(const char* id, float value) { processor.setParameterValue(id, value); }
    // Makes the present parameter values the clean ones, so that dirty() turns false until the
    // next difference.
    void resetBaseline() { cleanValues = captureParameterValues(processor); }

    KeltoCompAudioProcessor processor;
    juce::var uiConfig = parseJson(R"({"language": "zh", "history": true, "scale": 1.15, "tips": "follow",
                                  "theme": "light", "layers": {"input": true, "gr": false}})");
    juce::var listen = parseJson(R"({"status": "idle", "target": 4})");
    juce::String presetName = "Default Settings";
    // Has to stay below processor: members are initialized in declaration order, and this
    // initializer reads the processor.
    std::vector<float> cleanValues = captureParameterValues(processor);
};
} // namespace

TEST_F(StateObject, HasItsEightMembersInOrderWithTheirTypes)
{
    const auto state = build();
    EXPECT_EQ(keysOf(state).joinIntoString(","), "values,ui,listen,preset,dirty,canUndo,canRedo,ab");
    EXPECT_NE(state["values"].getDynamicObject(), nullptr);
    EXPECT_NE(state["ui"].getDynamicObject(), nullptr);
    EXPECT_TRUE(state["preset"].isString());
    EXPECT_TRUE(state["dirty"].isBool());
    EXPECT_TRUE(state["canUndo"].isBool());
    EXPECT_TRUE(state["canRedo"].isBool());
    EXPECT_TRUE(state["ab"].isString());
    EXPECT_EQ(state["preset"].toString(), "Default Settings");
    // Compared as text, because two juce::var objects are equal only when they share one
    // DynamicObject, not when their contents match.
    EXPECT_EQ(juce::JSON::toString(state["listen"], true), juce::JSON::toString(listen, true));
}

TEST_F(StateObject, ValuesAreThePageParametersInPageOrderInRealUnits)
{
    set("vca_threshold", -17.96f);
    set("fet_ratio", 3.0f);
    set("opto_is_limit", 1.0f);
    set("vca_makeup", 1.3f);
    set("threshold", -40.0f); // an older id: never on the page

    const auto values = build()["values"];
    // Equal lists prove the order and also that the older "threshold" id, although it was set
    // above, did not get in.
    EXPECT_EQ(keysOf(values), getParameterIds());
    for (const auto& id : getParameterIds())
    {
        ASSERT_TRUE(values[juce::Identifier(id)].isDouble()) << id;
        // An exact comparison is right here: widening a float to double loses nothing, so a
        // correct value matches bit for bit.
        EXPECT_EQ((double)values[juce::Identifier(id)], (double)processor.apvts.getRawParameterValue(id)->load())
            << id;
    }
    // The step is 0.1, so -17.96 lands on the nearest grid point, -18.0.
    EXPECT_EQ((double)values["vca_threshold"], (double)-18.0f);
    EXPECT_EQ((double)values["fet_ratio"], 3.0);
    EXPECT_EQ((double)values["opto_is_limit"], 1.0);
    // Not set by this test, so this is the default: index 1 of VOX, VCA, FET, Opto.
    EXPECT_EQ((double)values["mode"], 1.0);
    // Single precision widened: the residue of the grid shows.
    EXPECT_NE((double)values["vca_makeup"], 1.3);
    // The tolerance covers the single-precision residue, which is far smaller than the 0.1 step.
    EXPECT_NEAR((double)values["vca_makeup"], 1.3, 1e-5);
}

TEST_F(StateObject, UiIsACopyThatLaterChangesDoNotReach)
{
    const auto state = build();
    EXPECT_EQ(juce::JSON::toString(state["ui"], true), juce::JSON::toString(uiConfig, true));

    uiConfig.getDynamicObject()->setProperty("language", "en");
    // The nested object is changed as well: a shallow copy would pass the language check and fail
    // this one, because both would share "layers".
    uiConfig["layers"].getDynamicObject()->setProperty("gr", true);
    EXPECT_EQ(state["ui"]["language"].toString(), "zh");
    EXPECT_FALSE((bool)state["ui"]["layers"]["gr"]);
}

TEST_F(StateObject, BaselineHoldsEveryParameterButTheTheme)
{
    const auto values = captureParameterValues(processor);
    // The one parameter left out is the theme, which is a matter of display and so must not mark a
    // preset as changed.
    EXPECT_EQ(values.size(), (size_t)processor.getParameters().size() - 1);

    set("theme", 1.0f);
    EXPECT_EQ(captureParameterValues(processor), values);
    EXPECT_FALSE(dirty());
}

TEST_F(StateObject, DirtyFollowsEveryParameterButTheThemeExactly)
{
    EXPECT_FALSE(dirty());

    set("vca_threshold", -20.0f);
    EXPECT_TRUE(dirty());
    set("vca_threshold", 0.0f);
    // Going back to the default clears the flag, so dirty is a comparison of values and not a mark
    // left by the edit.
    EXPECT_FALSE(dirty());

    // An older id that the page never shows still counts.
    set("knee", 12.0f);
    EXPECT_TRUE(dirty());
    // The baseline now holds knee at 12, so the edit above no longer counts, and the next check
    // starts clean.
    resetBaseline();
    EXPECT_FALSE(dirty());

    // No tolerance: one step of the grid is a difference.
    set("vca_ratio", 2.01f);
    // The default ratio is 2 and its step 0.01, so 2.01 is the smallest change upwards.
    EXPECT_TRUE(dirty());
}

TEST_F(StateObject, DirtyWhenTheBaselineIsMissingOrHoldsNaN)
{
    cleanValues.clear();
    EXPECT_TRUE(dirty());

    resetBaseline();
    // One value too few: a baseline of another length counts as different, even if the values it
    // has all match.
    cleanValues.pop_back();
    EXPECT_TRUE(dirty());

    resetBaseline();
    // The index does not matter. NaN is unequal to every number, so one such entry is enough.
    cleanValues[3] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(dirty());

    // Even NaN against NaN differs, so a broken baseline cannot pass for a clean one. Two empty
    // lists are equal, which shows that the cleared baseline above was dirty because of its
    // length.
    EXPECT_TRUE(parameterValuesDiffer({std::nanf("")}, {std::nanf("")}));
    EXPECT_FALSE(parameterValuesDiffer({}, {}));
}

TEST_F(StateObject, UndoFlagsFollowTheProcessorsHistory)
{
    // Takes both flags from one build, so that they describe the same moment.
    auto flags = [this]
    {
        const auto state = build();
        return std::pair{(bool)state["canUndo"], (bool)state["canRedo"]};
    };

    // Starts from an empty history, whatever constructing the processor may have recorded in it.
    processor.undoManager.clearUndoHistory();
    EXPECT_EQ(flags(), std::pair(false, false));

    // Opens a transaction of its own for the edit, so that a single undo takes back exactly this
    // step.
    processor.undoManager.beginNewTransaction();
    set("vca_threshold", -30.0f);
    processor.apvts.copyState(); // writes the edit into the tree, where the history sees it
    EXPECT_EQ(flags(), std::pair(true, false));

    processor.undoManager.undo();
    EXPECT_EQ(flags(), std::pair(false, true));
    processor.undoManager.redo();
    EXPECT_EQ(flags(), std::pair(true, false));
}

TEST_F(StateObject, AbReadsBOnlyWhileSlotBIsActive)
{
    EXPECT_EQ(build()["ab"].toString(), "A");
    // Copying writes the other slot but does not switch to it, so "ab" must stay as it was. The
    // same is checked from B below.
    processor.copyToOtherSlot();
    EXPECT_EQ(build()["ab"].toString(), "A");
    processor.selectSlotB();
    EXPECT_EQ(build()["ab"].toString(), "B");
    processor.copyToOtherSlot();
    EXPECT_EQ(build()["ab"].toString(), "B");
    processor.selectSlotA();
    EXPECT_EQ(build()["ab"].toString(), "A");
}

// --- The schema ------------------------------------------------------------------

TEST(ParameterSchema, OneEntryPerPageIdWithItsFieldsInOrder)
{
    KeltoCompAudioProcessor processor;
    const auto schema = buildParameterSchema(processor);
    EXPECT_EQ(keysOf(schema), getParameterIds());

    // The two parameters picked from a list; they alone carry a sixth field, "choices".
    const std::set<juce::String> choiceIds{"mode", "fet_ratio"};
    for (const auto& id : getParameterIds())
    {
        const auto entry = schema[juce::Identifier(id)];
        const auto expectedKeys = choiceIds.count(id) ? "min,max,step,skew,initial,choices" : "min,max,step,skew,initial";
        EXPECT_EQ(keysOf(entry).joinIntoString(","), expectedKeys) << id;
        for (const auto* key : {"min", "max", "step", "skew", "initial"})
            EXPECT_TRUE(entry[key].isDouble()) << id << " " << key;
    }
}

TEST(ParameterSchema, ChoicesSwitchesAndNumbersByKind)
{
    KeltoCompAudioProcessor processor;
    const auto schema = buildParameterSchema(processor);
    auto fields = [&](const char* id)
    {
        const auto e = schema[id];
        // Each juce::var converts to double here, so the order of this list has to match the
        // expected lists below.
        return std::vector<double>{e["min"], e["max"], e["step"], e["skew"], e["initial"]};
    };
    auto choices = [&](const char* id)
    {
        juce::StringArray names;
        // getArray() gives null for anything but an array, so this helper may be called only for
        // ids that have choices.
        for (const auto& n : *schema[id]["choices"].getArray())
            names.add(n.toString());
        return names.joinIntoString(",");
    };

    // A choice parameter is described by index: four names give 0 to 3 with step 1, and the
    // initial 1 is VCA.
    EXPECT_EQ(fields("mode"), (std::vector<double>{0, 3, 1, 1, 1}));
    EXPECT_EQ(choices("mode"), "VOX,VCA,FET,Opto");
    EXPECT_EQ(fields("fet_ratio"), (std::vector<double>{0, 4, 1, 1, 0}));
    EXPECT_EQ(choices("fet_ratio"), "4:1,8:1,12:1,20:1,All");
    for (const auto* id : {"global_bypass", "vox_smooth", "in_out_link", "opto_is_limit"})
        EXPECT_EQ(fields(id), (std::vector<double>{0, 1, 1, 1, 0})) << id;

    // Single-precision quantities widened to double.
    EXPECT_EQ(fields("vca_ratio"), (std::vector<double>{1, 20, (double)0.01f, (double)0.4f, 2}));
    // This is 0.1f written out as a double; a schema that held the double 0.1 would fail.
    EXPECT_EQ((double)schema["vca_threshold"]["step"], 0.10000000149011612);
    EXPECT_EQ((double)schema["vca_ratio"]["skew"], 0.4000000059604645);
    EXPECT_EQ(fields("vca_attack"), (std::vector<double>{(double)0.01f, 300, (double)0.01f, (double)0.35f, 30}));
    EXPECT_EQ((double)schema["vca_makeup"]["initial"], 0.0);
    EXPECT_EQ((double)schema["vox_gate"]["initial"], -80.0);
}

TEST(ParameterSchema, InitialIsWhatEachParameterShowsAfterAResetToItsDefault)
{
    KeltoCompAudioProcessor processor;
    const auto schema = buildParameterSchema(processor);
    for (const auto& id : getParameterIds())
    {
        auto* parameter = processor.apvts.getParameter(id);
        // Moves the parameter away first (0.77 is normalized), so that the reset in the next line
        // is a real change.
        parameter->setValueNotifyingHost(0.77f);
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
        // Compares with the value after the reset, so the schema has to state what the parameter
        // really shows, including any rounding to its grid.
        EXPECT_EQ((double)schema[juce::Identifier(id)]["initial"],
                  (double)processor.apvts.getRawParameterValue(id)->load())
            << id;
    }
}

// --- The preset list ---------------------------------------------------------------

namespace
{
// Returns void because the ASSERT macros need it. A failure in here is recorded but does not end
// the calling test.
void writeUserPreset(const ScopedMusicFolder& folder, const juce::String& name)
{
    KeltoCompAudioProcessor source;
    ASSERT_TRUE(saveUserPreset(name, source.apvts));
    // Proves that the preset went to the redirected folder and not somewhere else.
    ASSERT_TRUE(folder.presetFile(name).existsAsFile());
}
} // namespace

TEST(PresetList, WithoutUserPresetsItIsTheFactoryTableInOrder)
{
    const ScopedMusicFolder folder;
    const auto list = buildPresetList();
    ASSERT_TRUE(list.isArray());
    // Called after the list was built, so the list has to be complete without the test preparing
    // the table.
    ensureFactoryPresets();
    ASSERT_EQ(list.size(), getNumFactoryPresets());
    ASSERT_EQ(list.size(), 32);

    for (int i = 0; i < list.size(); ++i)
    {
        const auto entry = list[i];
        EXPECT_EQ(keysOf(entry).joinIntoString(","), "id,name,mode,user");
        EXPECT_EQ(entry["id"].toString(), "factory:" + juce::String(i));
        EXPECT_EQ(entry["name"].toString(), getFactoryPreset(i).name);
        EXPECT_TRUE(entry["mode"].isInt());
        // Integer division gives the mode: entry 17 is 17 / 8 = 2, the third mode, FET.
        EXPECT_EQ((int)entry["mode"], i / 8) << "eight per mode, VOX first";
        EXPECT_TRUE(entry["user"].isBool());
        EXPECT_FALSE((bool)entry["user"]);
        if (i % 8 == 0)
        {
            EXPECT_EQ(entry["name"].toString(), "Default Settings");
        }
    }
    EXPECT_EQ(list[31]["id"].toString(), "factory:31");
}

TEST(PresetList, UserPresetsFollowInTheFolderOrderEachAsItsOwnEntry)
{
    const ScopedMusicFolder folder;
    writeUserPreset(folder, "Vocal Lead");
    // Takes a factory preset's name on purpose; the two must stay separate entries.
    writeUserPreset(folder, "Default Settings");

    // The expected order is taken from the listing itself, not from the order in which the files
    // were written.
    const auto names = listUserPresets();
    ASSERT_EQ(names.size(), 2);
    const auto list = buildPresetList();
    ASSERT_EQ(list.size(), 34);

    for (int i = 0; i < names.size(); ++i)
    {
        // User entries start at index 32, right after the factory table.
        const auto entry = list[32 + i];
        EXPECT_EQ(keysOf(entry).joinIntoString(","), "id,name,mode,user");
        EXPECT_EQ(entry["id"].toString(), "user:" + names[i]);
        EXPECT_EQ(entry["name"].toString(), names[i]);
        EXPECT_TRUE(entry["mode"].isInt());
        // A user preset is not filed under a mode, and -1 cannot be mistaken for one of the
        // indexes 0 to 3.
        EXPECT_EQ((int)entry["mode"], -1);
        EXPECT_TRUE((bool)entry["user"]);
    }

    // A user preset named like the factory's first ones is listed beside them.
    std::set<juce::String> ids;
    int defaults = 0;
    for (const auto& entry : *list.getArray())
    {
        ids.insert(entry["id"].toString());
        defaults += entry["name"].toString() == "Default Settings" ? 1 : 0;
    }
    // As many different ids as entries: the "factory:" and "user:" prefixes keep presets with
    // equal names apart.
    EXPECT_EQ(ids.size(), 34u);
    // Four from the factory, one per mode, and one from the user.
    EXPECT_EQ(defaults, 5);

    // The folder is read anew for every list.
    ASSERT_TRUE(folder.presetFile("Vocal Lead").deleteFile());
    EXPECT_EQ(buildPresetList().size(), 33);
}
