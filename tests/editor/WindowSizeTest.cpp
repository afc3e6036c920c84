/*
 * Checks the editor's window arithmetic against worked numbers. A configuration picks the base
 * height, 750 or 444, and a scale turns that height and a width of 1100 into a window size. The
 * parameterised suite follows this path in full; the plain tests cover its first step, the height
 * limits and the way back from a host's size to a scale.
 */
#include "editor/WindowSize.h"

#include <gtest/gtest.h>

namespace
{
juce::var withHistory(const juce::var& history)
{
    auto* object = new juce::DynamicObject();
    // A void value leaves the key out altogether, so withHistory({}) stands for a configuration
    // without the setting.
    if (!history.isVoid())
        object->setProperty("history", history);
    return juce::var(object);
}

struct SizeCase
{
    float scale;
    bool history;
    WindowSize::Size expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in SizeCase's namespace.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.scale << (c.history ? " with" : " without") << " history";
}

class WindowSizes : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(WindowSizes, FollowTheScaleAndTheLayout)
{
    const auto& c = GetParam();
    const auto base = WindowSize::baseHeightFor(withHistory(c.history));
    EXPECT_EQ(WindowSize::forScaleSingle(c.scale, base), c.expected);
    EXPECT_EQ(WindowSize::forScaleDouble((double)c.scale, base), c.expected);
}

// 0.85f lies just above 0.85, so 750 gives slightly over 637.5 and 638; 1.15f lies just below
// 1.15, so it gives 862, not 863.
INSTANTIATE_TEST_SUITE_P(
    PageScales, WindowSizes,
    ::testing::Values(SizeCase{0.85f, true, {935, 638}}, SizeCase{1.0f, true, {1100, 750}},
                      SizeCase{1.15f, true, {1265, 862}}, SizeCase{1.25f, true, {1375, 938}},
                      SizeCase{1.5f, true, {1650, 1125}}, SizeCase{0.85f, false, {935, 377}},
                      SizeCase{1.0f, false, {1100, 444}}, SizeCase{1.15f, false, {1265, 511}},
                      SizeCase{1.25f, false, {1375, 555}}, SizeCase{1.5f, false, {1650, 666}}));

TEST(BaseHeight, IsShortOnlyForTheBooleanFalse)
{
    EXPECT_EQ(WindowSize::baseHeightFor(withHistory(false)), 444);
    EXPECT_EQ(WindowSize::baseHeightFor(withHistory(true)), 750);
    EXPECT_EQ(WindowSize::baseHeightFor(withHistory({})), 750);
    // A loose conversion to bool would read 0 as false and pick the short height.
    EXPECT_EQ(WindowSize::baseHeightFor(withHistory(0)), 750);
    EXPECT_EQ(WindowSize::baseHeightFor(withHistory("false")), 750);
    EXPECT_EQ(WindowSize::baseHeightFor(juce::var()), 750);
}

TEST(HeightLimits, AreRoundedFromTheBaseHeight)
{
    EXPECT_EQ(WindowSize::minHeightFor(750), 638);
    EXPECT_EQ(WindowSize::maxHeightFor(750), 1125);
    EXPECT_EQ(WindowSize::minHeightFor(444), 377);
    EXPECT_EQ(WindowSize::maxHeightFor(444), 666);
}

TEST(HostSize, GivesTheSmallerOfTheTwoRatios)
{
    // Width decides here: 1000 / 1100 is about 0.909, 700 / 750 about 0.933.
    EXPECT_FLOAT_EQ(WindowSize::scaleForHostSize(1000, 700, 750), 1000.0f / 1100.0f);
    EXPECT_FLOAT_EQ(WindowSize::scaleForHostSize(1265, 862, 750), 862.0f / 750.0f);
    EXPECT_FLOAT_EQ(WindowSize::scaleForHostSize(1650, 444, 444), 1.0f);
}
} // namespace
