// The parameter list as a host sees it: 48 parameters in their fixed order,
// with their names, defaults and steps, then the VST3 client's Bypass.

#include "support/host/PluginSession.h"

#include <set>

namespace
{
// Decides how a default is normalised and which of the text checks below apply to a parameter.
enum class Kind
{
    floating,
    choice,
    boolean
};

// One row of the expected list. Build it with the three helpers below, which leave the members
// that do not apply to a kind at their empty defaults.
struct Expected
{
    const char* name;
    Kind kind;
    juce::NormalisableRange<float> range; // floats only
    float defaultValue;                   // real units; a choice's index; 0 or 1
    juce::StringArray items;              // choices only
};

// The interval is the step in real units. The skew is the exponent applied to the linear position:
// 1 keeps it linear, and a value below 1 gives the low end of the range more of the travel.
Expected floating(const char* name, float start, float end, float interval, float skew, float defaultValue)
{
    return {name, Kind::floating, {start, end, interval, skew}, defaultValue, {}};
}

// The default is the index of an item, kept as a float to share the field with the other kinds. It
// is normalised later, with the number of items.
Expected choice(const char* name, juce::StringArray items, int defaultIndex)
{
    return {name, Kind::choice, {}, (float)defaultIndex, std::move(items)};
}

Expected boolean(const char* name, bool defaultValue)
{
    return {name, Kind::boolean, {}, defaultValue ? 1.0f : 0.0f, {}};
}

// The position in this list is the parameter's index at the host, from 0 for Compressor Mode to 47
// for LEV Smooth. An entry inserted in the middle moves all later ones, and the tests then compare
// them with the wrong parameters. The list is built on the first call and shared by reference
// afterwards.
const std::vector<Expected>& expectedParameters()
{
    static const std::vector<Expected> list{
        choice("Compressor Mode", {"VOX", "VCA", "FET", "Opto"}, 1),
        floating("Threshold", -60, 0, 0.1f, 1, -18),
        floating("Ratio", 1, 20, 0.01f, 0.4f, 4),
        floating("Attack", 0.01f, 300, 0.01f, 0.35f, 10),
        floating("Release", 1, 2000, 0.1f, 0.35f, 150),
        floating("Knee", 0, 24, 0.1f, 1, 6),
        floating("Makeup", -24, 24, 0.1f, 1, 0),
        floating("Mix", 0, 100, 0.1f, 1, 100),
        floating("Output Trim", -18, 18, 0.1f, 1, 0),
        floating("Headroom", 4, 28, 1, 1, 16),
        floating("FET Input", 0, 48, 0.1f, 1, 18),
        choice("FET Ratio", {"4:1", "8:1", "12:1", "20:1", "All"}, 0),
        floating("FET Attack", 1, 7, 0.1f, 1, 3),
        floating("FET Release", 1, 7, 0.1f, 1, 4),
        floating("FET Output", 0, 48, 0.1f, 1, 30),
        floating("Opto Peak Reduction", 0, 100, 0.1f, 1, 50),
        floating("Opto Gain", 0, 100, 0.1f, 1, 40),
        boolean("Opto Mode (Compress/Limit)", false),
        floating("VCA Threshold", -60, 0, 0.1f, 1, 0),
        floating("VCA Ratio", 1, 20, 0.01f, 0.4f, 2),
        floating("VCA Attack", 0.01f, 300, 0.01f, 0.35f, 30),
        floating("VCA Release", 1, 2000, 0.1f, 0.35f, 150),
        floating("VCA Makeup", -24, 24, 0.1f, 1, 0),
        floating("VCA Sidechain HP", 0, 1000, 1, 0.35f, 0),
        floating("VCA Mix", 0, 100, 0.1f, 1, 100),
        floating("VOX Gate", -80, 0, 0.1f, 1, -80),
        floating("VOX Comp", -36, 0, 0.1f, 1, 0),
        floating("VOX Gain", -36, 0, 0.1f, 1, 0),
        floating("VOX Mix", 0, 100, 0.1f, 1, 100),
        boolean("Sidechain Enabled", false),
        floating("Sidechain HP", 0, 1000, 1, 0.35f, 60),
        floating("Stereo Link", 0, 100, 0.1f, 1, 100),
        boolean("In/Out Link", false),
        boolean("Auto Gain", false),
        boolean("Oversample", true),
        choice("UI Theme", {"Light", "Dark"}, 0),
        boolean("Global Bypass", false),
        floating("FET MIX", 0, 100, 0.1f, 1, 100),
        floating("OPTO MIX", 0, 100, 0.1f, 1, 100),
        floating("FET SIDECHAIN HP", 0, 1000, 1, 0.35f, 60),
        floating("OPTO SIDECHAIN HP", 0, 1000, 1, 0.35f, 60),
        floating("FET OUTPUT TRIM", -18, 18, 0.1f, 1, 0),
        floating("FET STEREO LINK", 0, 100, 0.1f, 1, 100),
        floating("VCA OUTPUT TRIM", -18, 18, 0.1f, 1, 0),
        floating("VCA STEREO LINK", 0, 100, 0.1f, 1, 100),
        floating("OPTO OUTPUT TRIM", -18, 18, 0.1f, 1, 0),
        floating("OPTO STEREO LINK", 0, 100, 0.1f, 1, 100),
        boolean("LEV Smooth", false),
    };
    return list;
}

// Turns a default into the host's 0 to 1 scale. Headroom 16 in 4 to 28 gives 12 / 24 = 0.5, and
// the skewed VCA Ratio 2 in 1 to 20 gives (1 / 19)^0.4 = 0.308.
float expectedNormalisedDefault(const Expected& e)
{
    switch (e.kind)
    {
        case Kind::floating:
            return e.range.convertTo0to1(e.defaultValue);
        case Kind::choice:
            // The items spread evenly from 0 to 1, so index 1 of the four compressor modes is 1 /
            // 3. A choice needs at least two items, or this divides by zero.
            return e.defaultValue / (float)(e.items.size() - 1);
        case Kind::boolean:
            return e.defaultValue;
    }
    // Reached by none of the three kinds. The value lies outside 0 to 1, so it could not match a
    // real default.
    return -1.0f;
}

using ParameterList = PluginSession;
} // namespace

TEST_F(ParameterList, FortyEightInOrderThenTheHostBypass)
{
    const auto& parameters = plugin().getParameters();
    const auto& expected = expectedParameters();
    // Both sizes are fatal checks, since the loop and the lines after it index up to 47 and 48.
    // The host's list is one longer because of Bypass.
    ASSERT_EQ(expected.size(), 48u);
    ASSERT_EQ(parameters.size(), 49);

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(parameters[(int)i]->getName(128), expected[i].name) << "index " << i;

    EXPECT_EQ(parameters[48]->getName(128), "Bypass");
    // The host's bypass has to be this added parameter and not the plug-in's own Global Bypass,
    // which is an ordinary switch at index 36.
    EXPECT_EQ(plugin().getBypassParameter(), parameters[48]);
    EXPECT_EQ(parameters[48]->getDefaultValue(), 0.0f);
}

TEST_F(ParameterList, HostIdsAreUnique)
{
    std::set<juce::String> ids;
    for (auto* p : plugin().getParameters())
    {
        // The base parameter class has no id; only the hosted one gives access to it, hence the
        // cast and the null check.
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p);
        ASSERT_NE(hosted, nullptr);
        // insert returns false as its second value when the id is already in the set, so the
        // message names the later of the two parameters.
        EXPECT_TRUE(ids.insert(hosted->getParameterID()).second) << "duplicate id for " << p->getName(128);
    }
}

TEST_F(ParameterList, DefaultsAndCurrentValuesOfAFreshInstance)
{
    const auto& parameters = plugin().getParameters();
    const auto& expected = expectedParameters();
    ASSERT_EQ(parameters.size(), 49);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        auto* p = parameters[(int)i];
        SCOPED_TRACE(e.name);
        // Normalising goes through float arithmetic with a power for skewed ranges, so the values
        // are compared with a small tolerance and not for equality.
        EXPECT_NEAR(p->getDefaultValue(), expectedNormalisedDefault(e), 1e-6);
        // Compared with the default that the parameter itself reports; the line above has tied
        // that one to the list. This holds only while nothing has set a parameter or restored a
        // state in the session.
        EXPECT_NEAR(p->getValue(), p->getDefaultValue(), 1e-6);
    }
}

TEST_F(ParameterList, ChoicesAndSwitchesShowTheirItems)
{
    const auto& parameters = plugin().getParameters();
    const auto& expected = expectedParameters();
    ASSERT_EQ(parameters.size(), 49);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        auto* p = parameters[(int)i];
        SCOPED_TRACE(e.name);
        if (e.kind == Kind::choice)
        {
            EXPECT_EQ(p->getNumSteps(), e.items.size());
            // Asks for the text at the exact position of each item. The five FET ratios sit at 0,
            // 0.25, 0.5, 0.75 and 1, so "12:1" is expected at 0.5.
            for (int item = 0; item < e.items.size(); ++item)
                EXPECT_EQ(p->getText((float)item / (float)(e.items.size() - 1), 128), e.items[item]);
        }
        else if (e.kind == Kind::boolean)
        {
            EXPECT_EQ(p->getNumSteps(), 2);
            EXPECT_EQ(p->getText(0.0f, 128), "Off");
            EXPECT_EQ(p->getText(1.0f, 128), "On");
        }
    }
}

TEST_F(ParameterList, FloatsShowRealUnitsAtBothEnds)
{
    const auto& parameters = plugin().getParameters();
    const auto& expected = expectedParameters();
    ASSERT_EQ(parameters.size(), 49);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        if (e.kind != Kind::floating)
            continue;
        auto* p = parameters[(int)i];
        SCOPED_TRACE(e.name);
        // getDoubleValue reads the number at the start of the text and ignores what follows, so a
        // unit after it would not matter. The tolerance is far below the finest interval in the
        // list, 0.01.
        EXPECT_NEAR(p->getText(0.0f, 128).getDoubleValue(), e.range.start, 1e-4);
        EXPECT_NEAR(p->getText(1.0f, 128).getDoubleValue(), e.range.end, 1e-4);
        // A round trip: the real default was normalised by the plug-in and comes back through its
        // text. For Threshold, 0.7 has to read as -18.
        EXPECT_NEAR(p->getText(p->getDefaultValue(), 128).getDoubleValue(), e.defaultValue, 1e-4);
    }
}

TEST_F(ParameterList, SkewPlacesRatioFourNearTheMiddle)
{
    // ((4 - 1) / 19)^0.4: the skew reaches the host's normalised position.
    EXPECT_NEAR(parameter("Ratio").getDefaultValue(), 0.4779f, 1e-4);
    // The opposite direction, from typed text to position. It has to land on the same place as the
    // default, where a linear range would give 3 / 19 = 0.158.
    EXPECT_NEAR(parameter("Ratio").getValueForText("4.00"), 0.4779f, 1e-4);
}
