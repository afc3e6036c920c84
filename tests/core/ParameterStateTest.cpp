/*
 * Replaces a processor's whole parameter tree through replaceParameterState and reads the raw
 * parameter values back, to pin down how partial or odd trees are taken. The first three tests
 * move a parameter off its default beforehand, so that a kept value, a loaded value and a default
 * can be told apart. The saved state is then used to carry the result into a second processor or
 * is searched as text.
 */
#include "core/ParameterState.h"
#include "core/KeltoCompAudioProcessor.h"
#include "support/unit/ParameterTrees.h"

#include <gtest/gtest.h>

TEST(ParameterState, ParameterMissingFromANewTreeKeepsAndCarriesItsValue)
{
    KeltoCompAudioProcessor processor;
    auto* knee = processor.apvts.getParameter("knee");
    // setValueNotifyingHost takes a normalised value, so the real value 12 goes through the
    // parameter's own range first.
    knee->setValueNotifyingHost(knee->convertTo0to1(12.0f));
    (void)processor.apvts.copyState(); // the parameter state has written its tree once

    // The new tree sets the mode and says nothing of knee.
    replaceParameterState(processor.apvts, stateWith({{"mode", 3.0}}));

    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("knee")->load(), 12.0f);
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("mode")->load(), 3.0f);

    // A saved state taken now still holds knee's value, so restoring it elsewhere keeps it.
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    KeltoCompAudioProcessor other;
    other.setStateInformation(saved.getData(), (int)saved.getSize());
    EXPECT_FLOAT_EQ(other.apvts.getRawParameterValue("knee")->load(), 12.0f);
    EXPECT_FLOAT_EQ(other.apvts.getRawParameterValue("mode")->load(), 3.0f);
}

TEST(ParameterState, ChildWithoutAValueGivesTheDefault)
{
    KeltoCompAudioProcessor processor;
    auto* ratio = processor.apvts.getParameter("vca_ratio");
    ratio->setValueNotifyingHost(ratio->convertTo0to1(8.0f));

    juce::ValueTree tree("Parameters");
    juce::ValueTree bare("PARAM");
    // The child names its parameter but has no "value" property, which differs from a tree that
    // has no such child at all.
    bare.setProperty("id", "vca_ratio", nullptr);
    tree.appendChild(bare, nullptr);
    replaceParameterState(processor.apvts, tree);

    // 2 is the default. Reading 8 here would mean that the old value was kept, as it is when the
    // child is absent.
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("vca_ratio")->load(), 2.0f);
}

TEST(ParameterState, NonFiniteValuesGiveTheDefault)
{
    for (const char* text : {"nan", "inf", "-inf"})
    {
        KeltoCompAudioProcessor processor;
        auto* threshold = processor.apvts.getParameter("vca_threshold");
        threshold->setValueNotifyingHost(threshold->convertTo0to1(-40.0f));

        auto tree = stateWith({{"vca_threshold", juce::var(juce::String(text))}, {"vca_ratio", 6.0}});
        replaceParameterState(processor.apvts, tree);

        const float value = processor.apvts.getRawParameterValue("vca_threshold")->load();
        // The comparison is exact, and a NaN fails it because it equals nothing. The old value of
        // -40 must not survive either.
        EXPECT_EQ(value, 0.0f) << text;
        EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("vca_ratio")->load(), 6.0f);

        juce::MemoryBlock saved;
        processor.getStateInformation(saved);
        EXPECT_FALSE(saved.toString().containsIgnoreCase("nan")) << text;
        EXPECT_FALSE(saved.toString().containsIgnoreCase("inf\"")) << text;
    }
}

TEST(ParameterState, OnlyParamChildrenActButOthersStay)
{
    KeltoCompAudioProcessor processor;
    auto tree = stateWith({{"vca_ratio", 3.0}});
    juce::ValueTree other("NOTE");
    other.setProperty("id", "mode", nullptr);
    other.setProperty("value", 3.0, nullptr);
    // Index 0 puts the stray child ahead of the PARAM child, which is where getChild(0) finds it
    // below.
    tree.addChild(other, 0, nullptr);

    replaceParameterState(processor.apvts, tree);

    // mode stays at its default of 1. A 3 would mean that the NOTE child was read as a parameter
    // because of its matching id and value.
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("mode")->load(), 1.0f);
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("vca_ratio")->load(), 3.0f);
    ASSERT_TRUE(processor.apvts.state.getChild(0).hasType("NOTE"));
    EXPECT_EQ((double)processor.apvts.state.getChild(0).getProperty("value"), 3.0);

    // Editing the stray child later still moves nothing.
    processor.apvts.state.getChild(0).setProperty("value", 0.0, nullptr);
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("mode")->load(), 1.0f);
}
