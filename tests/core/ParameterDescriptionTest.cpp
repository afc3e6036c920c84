/*
 * Pins down the parameter description table and checks that the processor is built from it. The
 * first tests compare ids, groups, kinds and modes with lists and rules written out by hand, so an
 * edit to the table must be repeated here on purpose. The last test constructs a real processor
 * and compares its parameters with the table entry by entry, covering names, ranges, defaults and
 * choice items.
 */
#include "core/ParameterDescription.h"
#include "core/KeltoCompAudioProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Keeps the table's order, so comparing the result with a list checks the sequence as well as the
// members.
std::vector<std::string> idsOf(ParameterGroup group)
{
    std::vector<std::string> ids;
    for (const auto& d : parameterDescriptions)
        if (d.group == group)
            ids.emplace_back(d.id);
    return ids;
}
} // namespace

TEST(ParameterDescription, PageParametersInThePagesOrder)
{
    // The page's own list, written out independently of the description.
    const std::vector<std::string> expected{"mode",
                                            "global_bypass",
                                            "vox_comp",
                                            "vox_gain",
                                            "vox_gate",
                                            "vox_mix",
                                            "vox_smooth",
                                            "vca_threshold",
                                            "vca_ratio",
                                            "vca_attack",
                                            "vca_release",
                                            "vca_makeup",
                                            "vca_sidechain_hp",
                                            "vca_mix",
                                            "vca_output_trim",
                                            "vca_stereo_link",
                                            "fet_input",
                                            "fet_output",
                                            "fet_attack",
                                            "fet_release",
                                            "fet_ratio",
                                            "fet_mix",
                                            "fet_sidechain_hp",
                                            "headroom",
                                            "in_out_link",
                                            "fet_output_trim",
                                            "fet_stereo_link",
                                            "opto_gain",
                                            "opto_peak_reduction",
                                            "opto_is_limit",
                                            "opto_mix",
                                            "opto_sidechain_hp",
                                            "opto_output_trim",
                                            "opto_stereo_link"};

    std::vector<std::string> page;
    // Indices are turned into ids so that a failure shows readable names, and so that renumbering
    // the parameters does not affect the expected list.
    for (auto index : pageParameters)
        page.emplace_back(describe(index).id);
    EXPECT_EQ(page, expected);
}

TEST(ParameterDescription, GroupsAndKinds)
{
    // The counts must add up: 33 sound, 1 editor, 1 interface and 13 older parameters make 48, the
    // same as 38 numbers, 3 choices and 7 toggles further down. A new parameter therefore changes
    // one count in each set.
    EXPECT_EQ(idsOf(ParameterGroup::sound).size(), 33u);
    EXPECT_EQ(idsOf(ParameterGroup::editor), std::vector<std::string>{"in_out_link"});
    EXPECT_EQ(idsOf(ParameterGroup::interface), std::vector<std::string>{"theme"});
    EXPECT_EQ(idsOf(ParameterGroup::older),
              (std::vector<std::string>{"threshold", "ratio", "attack", "release", "knee", "makeup", "mix",
                                        "output_trim", "sidechain_enabled", "sidechain_hp", "stereo_link",
                                        "auto_gain", "oversample"}));

    // Counts start at zero on first access, so a kind that no entry uses reads as 0 rather than
    // failing the lookup.
    std::map<ParameterKind, int> kinds;
    for (const auto& d : parameterDescriptions)
    {
        ++kinds[d.kind];
        // Every sound and editor parameter is on the page, nothing else is.
        const bool pageGroup = d.group == ParameterGroup::sound || d.group == ParameterGroup::editor;
        EXPECT_EQ(d.isOnPage(), pageGroup) << d.id;
    }
    EXPECT_EQ(kinds[ParameterKind::number], 38);
    EXPECT_EQ(kinds[ParameterKind::choice], 3);
    EXPECT_EQ(kinds[ParameterKind::toggle], 7);
}

TEST(ParameterDescription, ModesFollowTheIdPrefixes)
{
    for (const auto& d : parameterDescriptions)
    {
        const std::string id = d.id;
        // Ids that match no rule below stay shared, such as mode, theme and the older knee.
        // headroom and in_out_link carry no prefix but belong to the FET mode, so they are named
        // one by one.
        int expected = sharedMode;
        if (id.starts_with("vox_"))
            expected = voxMode;
        else if (id.starts_with("vca_"))
            expected = vcaMode;
        else if (id.starts_with("fet_") || id == "headroom" || id == "in_out_link")
            expected = fetMode;
        else if (id.starts_with("opto_"))
            expected = optoMode;
        EXPECT_EQ(d.mode, expected) << id;
    }
}

TEST(ParameterDescription, FindsIndicesById)
{
    EXPECT_EQ(findParameterIndex("mode"), Param::mode);
    EXPECT_EQ(findParameterIndex("vox_smooth"), Param::voxSmooth);
    EXPECT_EQ(findParameterIndex("opto_stereo_link"), Param::optoStereoLink);
    // Matching is case-sensitive, and an id that is not found gives -1, which callers must check
    // before using the result as an index.
    EXPECT_EQ(findParameterIndex("Mode"), -1);
    EXPECT_EQ(findParameterIndex(""), -1);
}

// The layout is built from the description: what the host sees is what the
// description says, parameter by parameter.
TEST(ParameterDescription, LayoutFollowsTheDescription)
{
    KeltoCompAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Ends the test on a mismatch, since the loop uses each entry's index as a position in this
    // list.
    ASSERT_EQ(parameters.size(), (int)parameterDescriptions.size());

    for (const auto& d : parameterDescriptions)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[d.index]);
        ASSERT_NE(p, nullptr) << d.id;
        EXPECT_EQ(p->paramID, juce::String(d.id));
        // The argument is the maximum length; a name longer than 100 characters would come back
        // cut and fail the comparison.
        EXPECT_EQ(p->getName(100), juce::String(d.name)) << d.id;
        const auto& range = p->getNormalisableRange();
        // Exact comparison is intended for the range: its numbers should arrive from the table
        // without any arithmetic on the way.
        EXPECT_EQ(range.start, d.start) << d.id;
        EXPECT_EQ(range.end, d.end) << d.id;
        EXPECT_EQ(range.interval, d.interval) << d.id;
        EXPECT_EQ(range.skew, d.skew) << d.id;
        // The host-side default is normalised, so it is converted back first. The comparison is
        // exact, so a default must survive that round trip without rounding error, which also
        // means it has to lie on one of the range's steps.
        EXPECT_EQ(p->convertFrom0to1(p->getDefaultValue()), d.defaultValue) << d.id;
        // Nothing has been loaded or changed since construction, so the live value must still be
        // the default.
        EXPECT_EQ(processor.apvts.getRawParameterValue(d.id)->load(), d.defaultValue) << d.id;

        // The parameter's class decides which kind the table must state; whatever is neither a
        // choice nor a bool has to be described as a number.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(p))
        {
            ASSERT_EQ(d.kind, ParameterKind::choice) << d.id;
            // Checked before the loop so that the items can be compared pairwise without running
            // past the shorter list.
            ASSERT_EQ(choice->choices.size(), (int)d.items.size()) << d.id;
            for (size_t i = 0; i < d.items.size(); ++i)
                EXPECT_EQ(choice->choices[(int)i], juce::String(d.items[i])) << d.id;
        }
        else if (dynamic_cast<juce::AudioParameterBool*>(p) != nullptr)
            EXPECT_EQ(d.kind, ParameterKind::toggle) << d.id;
        else
            EXPECT_EQ(d.kind, ParameterKind::number) << d.id;
    }
}
