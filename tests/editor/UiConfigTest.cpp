/*
 * Tests how the editor's configuration is put together from several sources and how it is written
 * back into the parameter state. The ConfigSources fixture can supply a stored configuration, an
 * old settings file and a preferences file, and assemble() reads whichever of them the test has
 * written. Valid preferences win, then the stored configuration, then the old settings, and
 * defaults fill what is left. The theme parameter replaces a stored theme but yields to a valid
 * preference. The last tests cover the clamped scale and the stored text.
 */
#include "editor/UiConfig.h"

#include "editor/VarHelpers.h"
#include "support/unit/SmallStack.h"
#include "support/unit/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
juce::var parse(const char* json)
{
    return juce::JSON::fromString(juce::String::fromUTF8(json));
}

juce::String oneLine(const juce::var& value)
{
    // Compares content together with key order, since a DynamicObject keeps its properties in the
    // order they were added.
    return juce::JSON::toString(value, true);
}

// A parameter-state root as the processor keeps it, an old settings file and
// a preferences file, each optional, in a folder of their own.
class ConfigSources : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    // Takes a var and not a string, so that a test can also store a property that is not text. No
    // undo manager is passed, so nothing is recorded.
    void setStored(const juce::var& value) { state.setProperty(UiConfig::webConfigProperty, value, nullptr); }

    // Writes by hand the XML layout that juce::PropertiesFile reads: a PROPERTIES root with one
    // VALUE element per key.
    void writeOldSettings(std::initializer_list<std::pair<const char*, const char*>> values)
    {
        juce::XmlElement root("PROPERTIES");
        for (const auto& [key, value] : values)
        {
            auto* item = root.createNewChildElement("VALUE");
            item->setAttribute("name", key);
            item->setAttribute("val", value);
        }
        ASSERT_TRUE(root.writeTo(oldSettingsFile()));
    }

    void writePreferences(const char* json)
    {
        ASSERT_TRUE(folder.getChildFile(storeName + ".json").replaceWithText(json));
    }

    // Builds the configuration from what is on disk and in the state right now. The store is made
    // anew on each call, so nothing is remembered from an earlier one.
    juce::var assemble(float theme = 0.0f)
    {
        // Stays null when there is no file, which is how assemble learns that there are no old
        // settings.
        std::unique_ptr<juce::PropertiesFile> old;
        if (oldSettingsFile().existsAsFile())
            old = std::make_unique<juce::PropertiesFile>(oldSettingsFile(), makeOldSettingsOptions());
        UiPreferencesStore store(storeName, folder);
        return UiConfig::assemble(state, old.get(), theme, store);
    }

    juce::File oldSettingsFile() const { return folder.getChildFile("Kelto Comp.settings"); }

    juce::File folder = createTemporaryFolder("kelto-ui-config");
    // Unique for each test, so that tests running at the same time do not share a preferences
    // file.
    juce::String storeName = "Kelto Comp Test " + juce::Uuid().toString();
    juce::ValueTree state{"Parameters"};
};

TEST_F(ConfigSources, WithNoSourcesTheDefaultsAreTaken)
{
    EXPECT_EQ(oneLine(assemble()),
              oneLine(parse(R"({"language": "en", "history": true, "scale": 1.0, "tips": "follow", "theme": "light"})")));
}

TEST_F(ConfigSources, TheStoredConfigurationKeepsItsKeysAndTheOthersPassThrough)
{
    setStored(R"({"grRange": 24, "language": "zh", "tips": "off", "layers": {"gr": false}})");
    // Of these three only window_scale is used: the stored configuration already has a language
    // and tips, but no scale.
    writeOldSettings({{"language_is_english", "1"}, {"tooltip_mode", "0"}, {"window_scale", "1.25"}});
    // Stored keys come first in their own order, with unknown ones such as grRange untouched; the
    // missing keys follow.
    EXPECT_EQ(oneLine(assemble()),
              oneLine(parse(R"({"grRange": 24, "language": "zh", "tips": "off", "layers": {"gr": false},
                                "history": true, "scale": 1.25, "theme": "light"})")));
}

struct StoredCase
{
    // Becomes the end of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    juce::var stored;
};

// Joins the ConfigSources fixture with a parameter, which TestWithParam could not do because it
// brings its own Test base.
class UnusableStoredConfiguration : public ConfigSources, public ::testing::WithParamInterface<StoredCase>
{
};

TEST_P(UnusableStoredConfiguration, StartsFromAnEmptyObject)
{
    setStored(GetParam().stored);
    const auto config = assemble();
    ASSERT_TRUE(isJsonObject(config));
    EXPECT_EQ(config["language"].toString(), "en");
    EXPECT_EQ((double)config["scale"], 1.0);
}

// Most of these are texts that fail to parse or do not hold an object. NumberProperty is
// different: there the property itself is the number 7.
INSTANTIATE_TEST_SUITE_P(Values, UnusableStoredConfiguration,
                         ::testing::Values(StoredCase{"Array", "[1, 2]"}, StoredCase{"Number", "42"},
                                           StoredCase{"Text", "\"scale\""}, StoredCase{"NotJson", "{scale: 2"},
                                           StoredCase{"Empty", ""}, StoredCase{"NumberProperty", 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stored configuration beyond the JSON limits is never read: the editor
// opens with the configuration built from the other sources, which replaces
// the stored one when it is written back.
TEST_F(ConfigSources, AStoredConfigurationBeyondTheLimitsCountsAsAbsentAndIsReplaced)
{
    const juce::String deep = juce::String::repeatedString("[", 70000);
    // Well-formed JSON padded with spaces, so its length is the one reason to refuse it.
    const juce::String large = "{\"language\": \"zh\"" + juce::String::repeatedString(" ", 40000) + "}";
    for (const auto& stored : {deep, "{\"language\": \"zh\", \"a\": " + deep, large})
    {
        setStored(stored);
        juce::var config;
        // A parser that followed 70000 brackets by recursion would exhaust a small stack, so the
        // limits have to apply before parsing.
        runOnSmallStack([&] { config = assemble(); });
        ASSERT_TRUE(isJsonObject(config));
        // The default and not "zh", which two of the texts contain: a refused configuration is
        // dropped whole, not read in part.
        EXPECT_EQ(config["language"].toString(), "en");

        UiConfig::writeToState(state, config);
        EXPECT_EQ(state[UiConfig::webConfigProperty].toString(), UiConfig::toOneLineJson(config));
    }
}

TEST_F(ConfigSources, OldSettingsFillOnlyTheKeysTheStateLacks)
{
    writeOldSettings({{"language_is_english", "0"}, {"tooltip_mode", "3"}, {"window_scale", "1.15"}});
    const auto filled = assemble();
    EXPECT_EQ(filled["language"].toString(), "zh");
    EXPECT_EQ(filled["tips"].toString(), "off");
    EXPECT_DOUBLE_EQ((double)filled["scale"], 1.15);

    // The old file still says otherwise for all three keys, so the checks below show that the
    // state wins.
    setStored(R"({"language": "en", "tips": "follow", "scale": 1.0})");
    const auto kept = assemble();
    EXPECT_EQ(kept["language"].toString(), "en");
    EXPECT_EQ(kept["tips"].toString(), "follow");
    EXPECT_EQ((double)kept["scale"], 1.0);
}

TEST_F(ConfigSources, OldSettingsReadTheirNumbersAsTheOldVersionsDid)
{
    // A word where a number was expected reads as 0; tooltip modes other than 3 follow.
    writeOldSettings({{"language_is_english", "yes"}, {"tooltip_mode", "2"}});
    const auto config = assemble();
    // The word reads as 0, and 0 in language_is_english means Chinese.
    EXPECT_EQ(config["language"].toString(), "zh");
    EXPECT_EQ(config["tips"].toString(), "follow");
}

TEST_F(ConfigSources, HistoryComesFromTheStateFlagWhenTheConfigurationLacksIt)
{
    state.setProperty(UiConfig::historyVisibleProperty, false, nullptr);
    EXPECT_FALSE((bool)assemble()["history"]);
    // The state flag is still false here; a "history" key in the configuration takes its place.
    setStored(R"({"history": true})");
    EXPECT_TRUE((bool)assemble()["history"]);
}

TEST_F(ConfigSources, TheThemeParameterReplacesTheStoredTheme)
{
    setStored(R"({"theme": "dark"})");
    EXPECT_EQ(assemble(0.0f)["theme"].toString(), "light");
    EXPECT_EQ(assemble(0.51f)["theme"].toString(), "dark");
    // Exactly half is still light: the value has to be above 0.5 for dark.
    EXPECT_EQ(assemble(0.5f)["theme"].toString(), "light");
}

TEST_F(ConfigSources, EveryValidPreferenceWinsOverEverythingElse)
{
    setStored(R"({"language": "en", "scale": 1.0, "grRange": 24})");
    writeOldSettings({{"tooltip_mode", "3"}});
    // Mixes valid and invalid values: grRange 0 and the text "no" for history must be passed over,
    // each without harm to the others.
    writePreferences(R"({"theme": "dark", "language": "zh", "scale": 2, "tips": "en", "grRange": 0,
                         "width": 900, "history": "no"})");
    const auto config = assemble(0.0f);
    EXPECT_EQ(config["theme"].toString(), "dark");
    EXPECT_EQ(config["language"].toString(), "zh");
    EXPECT_EQ((double)config["scale"], 2.0); // valid for the file; the window clamps it
    EXPECT_EQ(config["tips"].toString(), "en");
    EXPECT_EQ((int)config["grRange"], 24); // 0 is not a valid range
    EXPECT_EQ((int)config["width"], 900);
    // The text "no" is not a boolean, so the default stays.
    EXPECT_TRUE((bool)config["history"]);
}

TEST_F(ConfigSources, WithoutAValueTreeTheDefaultsApply)
{
    // An invalid tree: it has no properties to read, and none can be set on it.
    state = {};
    const auto config = assemble();
    EXPECT_EQ(config["language"].toString(), "en");
    EXPECT_TRUE((bool)config["history"]);
    UiConfig::writeToState(state, config); // writes nothing, and does not fail
    EXPECT_FALSE(state.isValid());
}

struct ScaleCase
{
    const char* json;
    float expected;
};

class ScaleFromConfiguration : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(ScaleFromConfiguration, IsTheFiniteNumberClamped)
{
    // Numbers are held between 0.85 and 1.5, so 2 gives 1.5 and 0.5 gives 0.85. Anything that is
    // not a number gives 1.0, including the text "1.25", true, and a configuration that is not an
    // object.
    EXPECT_FLOAT_EQ(UiConfig::scaleFrom(parse(GetParam().json)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ScaleFromConfiguration,
                         ::testing::Values(ScaleCase{R"({"scale": 2})", 1.5f}, ScaleCase{R"({"scale": 0.5})", 0.85f},
                                           ScaleCase{R"({"scale": 1.15})", 1.15f},
                                           ScaleCase{R"({"scale": "1.25"})", 1.0f},
                                           ScaleCase{R"({"scale": true})", 1.0f}, ScaleCase{R"({})", 1.0f},
                                           ScaleCase{R"([1.25])", 1.0f}));

TEST(ConfigurationText, IsOneLineAndStoresTheSingleScaleWidened)
{
    auto config = parse(R"({"language": "en"})");
    // Widens 1.15f as a single-precision scale would be, so the text must show 1.149999976158142
    // and not 1.15.
    setObjectProperty(config, "scale", (double)1.15f);
    juce::ValueTree state{"Parameters"};
    UiConfig::writeToState(state, config);
    EXPECT_EQ(state[UiConfig::webConfigProperty].toString(), R"({"language": "en", "scale": 1.149999976158142})");
}
} // namespace
